#pragma once

#include "services/auth_client.h"
#include "services/local_storage.h"
#include "services/remote_table_client.h"
#include "services/session_vault.h"
#include "stores/general_settings_store.h"
#include "support/await.h"
#include "support/fake_remote_service.h"
#include "support/library_fixture.h"
#include "sync/sync_access.h"
#include "sync/sync_owner.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quelvane::ui::test {

/// A real library (back end over a temporary SQLite file) and the loopback remote service with two
/// accounts, A and B; nobody is signed in at first.
class SyncFixture : public LibraryFixture
{
protected:
    SyncFixture()
    {
        user_a = service.add_user(QStringLiteral("a@example.com"), QStringLiteral("secret-a"));
        user_b = service.add_user(QStringLiteral("b@example.com"), QStringLiteral("secret-b"));
    }

    void sign_in_as(const QString &email, const QString &password)
    {
        wait(auth.sign_out());
        const auto signed_in = wait(auth.sign_in(email, password));
        ASSERT_TRUE(signed_in.ok()) << signed_in.error().message.toStdString();
    }
    void sign_in_a() { sign_in_as(QStringLiteral("a@example.com"), QStringLiteral("secret-a")); }
    void sign_in_b() { sign_in_as(QStringLiteral("b@example.com"), QStringLiteral("secret-b")); }

    /// Remote rows of a table that belong to `user`, by id.
    QHash<QString, QJsonObject> remote_rows(const QString &table, const QString &user)
    {
        QHash<QString, QJsonObject> out;
        for (const QJsonValue &value : service.rows(table)) {
            const QJsonObject row = value.toObject();
            if (row.value(QStringLiteral("user_id")).toString() == user)
                out.insert(row.value(QStringLiteral("id")).toString(), row);
        }
        return out;
    }
    /// The ids a local query answers, in its order.
    QStringList ids(const std::string &sql)
    {
        QStringList out;
        for (const Json &row : select(sql))
            out.append(QString::fromStdString(row["id"].get<std::string>()));
        return out;
    }
    /// Requests that wrote to the remote service (anything but reads and sign-in).
    int remote_writes()
    {
        int writes = 0;
        for (const auto &request : service.requests())
            writes += request.path.startsWith(QStringLiteral("/rest/")) && request.method != "GET";
        return writes;
    }

    FakeRemoteService service;
    MemorySessionVault vault;
    AuthClient auth{service.config(), vault};
    RemoteTableClient tables{auth};
    LocalStorage storage{QString::fromStdString((dir.path() / "storage").string())};
    GeneralSettingsStore settings{storage};
    SyncOwner owner{*client};
    SyncServices services{*client, auth, tables, owner, settings, translator};
    QString user_a;
    QString user_b;
};

}  // namespace quelvane::ui::test
