#include "sync/settings_sync.h"

#include "services/remote_table_client.h"
#include "services/translator.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "stores/settings_row_sync.h"
#include "sync/settings_record.h"
#include "sync/sync_owner.h"

#include <QPointer>

namespace quelvane::ui {
namespace {

const QString log_prefix = QStringLiteral("[settings-sync]");
const QString remote_table = QStringLiteral("general_settings");

bool same_instant(const QString &a, const QString &b)
{
    const auto left = parse_instant(a);
    const auto right = parse_instant(b);
    return left && right && *left == *right;
}

}  // namespace

SettingsSync::SettingsSync(Stores stores, AuthClient &auth, RemoteTableClient &tables, ClaimOwner claim_owner,
                           const Translator &translator, QObject *parent)
    : QObject(parent),
      m_stores(stores),
      m_auth(auth),
      m_tables(tables),
      m_claim_owner(std::move(claim_owner)),
      m_translator(translator)
{
    connect(&m_stores.row, &SettingsRowSync::changeSaved, this, [this] { QCoro::connect(push(), this, [](bool) {}); });
}

// Coroutines below may resume after the shell (and this object) has gone: each checks before it
// touches a member again.

QCoro::Task<std::optional<QString>> SettingsSync::owner_id()
{
    const QPointer<SettingsSync> alive(this);
    const std::optional<QString> user = co_await signed_in_user_id(m_auth, log_prefix);
    if (!alive || !user)
        co_return std::nullopt;
    const bool owned = co_await m_claim_owner(*user);
    if (!alive)
        co_return std::nullopt;
    if (!owned) {
        qWarning("%s refused: the library belongs to another account", qUtf8Printable(log_prefix));
        co_return std::nullopt;
    }
    co_return user;
}

QCoro::Task<std::optional<QString>> SettingsSync::send(QString user_id)
{
    const QJsonObject record =
        settings_remote_record(m_stores.general.settings(), to_json(m_stores.chart.settings()),
                               to_json(m_stores.roasting.state().event_settings()), user_id);
    QJsonArray rows;
    rows.append(record);
    const QPointer<SettingsSync> alive(this);
    const auto stored = co_await m_tables.upsert(remote_table, rows, QStringLiteral("user_id"));
    if (!alive)
        co_return std::optional<QString>(QString::fromLatin1("cancelled"));
    if (!stored.ok()) {
        qWarning("%s push failed: %s", qUtf8Printable(log_prefix), qUtf8Printable(stored.error().message));
        co_return stored.error().message;
    }
    m_remote_updated_at = record.value(QStringLiteral("updated_at")).toString();
    co_return std::nullopt;
}

QCoro::Task<bool> SettingsSync::push()
{
    if (!m_stores.general.settings().autoSyncEnabled)
        co_return true;
    // Without a service there is nobody to look for: no refresh, no log line per change.
    if (!m_tables.configured())
        co_return false;
    if (m_pushing) {
        // The running push sends once more at its end, with the settings as they then stand.
        m_push_again = true;
        co_return true;
    }
    const QPointer<SettingsSync> alive(this);
    m_pushing = true;
    bool sent = true;
    do {
        m_push_again = false;
        const std::optional<QString> user = co_await owner_id();
        if (!alive)
            co_return false;
        if (!user) {
            sent = false;
            break;
        }
        // The remote copy already holds this very record (just pulled, or pushed a moment ago).
        if (same_instant(m_stores.general.settings().updatedAt, m_remote_updated_at))
            continue;
        const std::optional<QString> failure = co_await send(*user);
        if (!alive)
            co_return false;
        sent = !failure;
    } while (m_push_again);
    m_pushing = false;
    co_return sent;
}

QCoro::Task<SettingsSync::Report> SettingsSync::sync()
{
    const QPointer<SettingsSync> alive(this);
    m_syncing = true;
    Q_EMIT syncingChanged(true);
    const Report report = co_await compare_and_sync();
    if (!alive)
        co_return report;
    m_syncing = false;
    Q_EMIT syncingChanged(false);
    co_return report;
}

QCoro::Task<SettingsSync::Report> SettingsSync::compare_and_sync()
{
    // A chart or event change still waiting for its delay is stamped and saved first, so that it
    // is compared, not overwritten.
    if (m_stores.row.pending())
        m_stores.row.flush();

    if (!m_tables.configured())
        co_return Report{Outcome::Failed, m_translator.t(QStringLiteral("sync:notAuthenticated"))};
    const QPointer<SettingsSync> alive(this);
    const std::optional<QString> user = co_await signed_in_user_id(m_auth, log_prefix);
    if (!alive)
        co_return Report{};
    if (!user)
        co_return Report{Outcome::Failed, m_translator.t(QStringLiteral("sync:notAuthenticated"))};
    const bool owned = co_await m_claim_owner(*user);
    if (!alive)
        co_return Report{};
    if (!owned)
        co_return Report{Outcome::Failed, m_translator.t(QString::fromLatin1(SyncOwner::refusal_key))};

    const RemoteQuery query{QStringLiteral("*"), {RemoteFilter::eq(QStringLiteral("user_id"), *user)}};
    const auto remote = co_await m_tables.select_single(remote_table, query);
    if (!alive)
        co_return Report{};
    if (!remote.ok() && remote.error().code != QStringLiteral("PGRST116")) {
        qWarning("%s sync failed: %s", qUtf8Printable(log_prefix), qUtf8Printable(remote.error().message));
        co_return Report{Outcome::Failed, remote.error().message};
    }

    const auto local_time = parse_instant(m_stores.general.settings().updatedAt);
    const auto remote_time =
        remote.ok() ? parse_instant(remote.value().value(QStringLiteral("updated_at")).toString()) : std::nullopt;

    if (remote_time && (!local_time || *remote_time > *local_time)) {
        SettingsRow row = settings_from_remote(remote.value());
        // Replay is offered per installation; the remote copy does not hold it.
        row.general.replayEnabled = m_stores.general.settings().replayEnabled;
        m_remote_updated_at = row.general.updatedAt;
        // Kept with the remote instant, so both sides agree they are up to date afterwards.
        m_stores.row.adopt(row);
        co_return Report{Outcome::Pulled};
    }
    if (remote_time && local_time && *remote_time == *local_time) {
        m_remote_updated_at = remote_instant(*remote_time);
        co_return Report{Outcome::UpToDate};
    }
    // No remote copy (PGRST116), an earlier one, or one whose instant cannot be read.
    const std::optional<QString> failure = co_await send(*user);
    if (failure)
        co_return Report{Outcome::Failed, *failure};
    co_return Report{Outcome::Pushed};
}

}  // namespace quelvane::ui
