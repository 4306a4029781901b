/*
 * Gives UI tests a signed-in auth client without a real service: a loopback server answers every
 * request with a session for `user_id` carrying `refreshed_token`, and the constructor stores a
 * hand-built session in the in-memory vault, then asks the client for its current session.
 */
#pragma once

#include "services/auth_client.h"
#include "services/session_vault.h"
#include "support/await.h"
#include "support/fake_auth_server.h"

#include <QDateTime>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quelvane::ui::test {

/// A user signed in to a loopback authentication service: the stored session carries `user_id` and
/// `access_token`; a refresh answers `refreshed_token` for the same user.
struct SignedInAccount
{
    SignedInAccount(const QString &user_id, const QString &access_token,
                    const QString &refreshed_token = QStringLiteral("refreshed-token"))
        : server([user_id, refreshed_token](const FakeAuthServer::Request &) {
              // Every request gets this one answer; the user id is overwritten so a refresh
              // returns the same user the test signed in as.
              auto session = FakeAuthServer::session(refreshed_token, QStringLiteral("r2"), QStringLiteral("u@example.com"));
              auto user = session.value(QStringLiteral("user")).toObject();
              user.insert(QStringLiteral("id"), user_id);
              session.insert(QStringLiteral("user"), user);
              return FakeAuthServer::Response{200, session};
          }),
          auth(RemoteConfig{server.base_url(), QStringLiteral("client-key")}, vault)
    {
        AuthSession session;
        session.access_token = access_token;
        session.refresh_token = QStringLiteral("r1");
        // One hour ahead, so the stored session is not already past its expiry.
        session.expires_at = QDateTime::currentSecsSinceEpoch() + 3600;
        session.user.id = user_id;
        session.user.email = QStringLiteral("u@example.com");
        wait(vault.store(QJsonDocument(session.to_json()).toJson()));
        EXPECT_TRUE(wait(auth.current_session()).ok());
    }

    // Declaration order is initialization order: auth needs server's URL and the vault.
    FakeAuthServer server;
    MemorySessionVault vault;
    AuthClient auth;
};

}  // namespace quelvane::ui::test
