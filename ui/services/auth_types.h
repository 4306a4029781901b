#pragma once

#include "lib/result.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quelvane::ui {

/// The signed-in account as the interface shows it.
struct AuthUser
{
    QString id;
    QString email;                // empty when the account has none
    std::optional<QString> name;  // the account's metadata field `name`
    std::optional<int> identity_count;

    static AuthUser from_json(const QJsonObject &user);
    QJsonObject to_json() const;
};

/// A signed-in session. Tokens never reach a log line.
struct AuthSession
{
    QString access_token;
    QString refresh_token;
    qint64 expires_at = 0;  // Unix seconds
    AuthUser user;

    /// Reads a service answer; `now` fills `expires_at` when only `expires_in` is given.
    static std::optional<AuthSession> from_json(const QJsonObject &object, qint64 now);
    QJsonObject to_json() const;
};

/// A failed account call: the HTTP status (0 when the service was not reached), the service's error
/// code and its message.
struct AuthError
{
    int status = 0;
    QString code;
    QString message;
};

template <class T>
using AuthResult = Result<T, AuthError>;

/// How the authentication state changed.
enum class AuthChange
{
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,
};

}  // namespace quelvane::ui
