/*
 * Decides which account a sync may act for. The remote service must be configured, someone must be
 * signed in with a non-empty id, and that user must claim the library. Each failed check returns a
 * translated refusal instead. auto_sync_enabled reads the general settings switch that gates
 * pushes.
 */
#include "sync/sync_access.h"

#include "services/remote_table_client.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "sync/sync_owner.h"

#include <QDebug>

namespace quelvane::ui {

QCoro::Task<SyncAccount> sync_account(SyncServices &services, QString log_prefix)
{
    if (!services.tables.configured())
        co_return SyncAccount{QString(), services.translator.t(QString::fromLatin1("sync:loginRequired"))};
    const std::optional<QString> user = co_await signed_in_user_id(services.auth, log_prefix);
    // An empty user id counts as nobody signed in.
    if (!user || user->isEmpty())
        co_return SyncAccount{QString(), services.translator.t(QString::fromLatin1("sync:loginRequired"))};
    const bool claimed = co_await services.owner.claim(*user);
    if (!claimed) {
        qWarning().noquote() << log_prefix << "the library belongs to another account; nothing is synced";
        // The user id is still returned alongside the refusal text.
        co_return SyncAccount{*user, services.translator.t(QString::fromLatin1(SyncOwner::refusal_key))};
    }
    co_return SyncAccount{*user, QString()};
}

bool auto_sync_enabled(const SyncServices &services)
{
    return services.settings.settings().autoSyncEnabled;
}

}  // namespace quelvane::ui
