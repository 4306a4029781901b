#pragma once

#include "services/auth_types.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quelvane::ui {

class AuthClient;

/// The sign-in state in front of every screen, and the account operations of its screens. Errors are
/// held as translation keys; widgets only show them.
class SignInGate : public QObject
{
    Q_OBJECT

public:
    /// What the window shows.
    enum class View
    {
        Loading,         // only "Loading..."
        SetNewPassword,  // only the set-new-password screen
        SignIn,          // log in, sign up, forgot password
        Main,            // the main layout
    };

    explicit SignInGate(AuthClient &auth, QObject *parent = nullptr);

    View view() const;
    const std::optional<AuthUser> &user() const { return m_user; }
    bool isAuthenticated() const { return m_user.has_value(); }
    bool isLoading() const { return m_loading; }
    bool needsPasswordReset() const { return m_needsPasswordReset; }
    /// Working locally without an account (no remote service configured, or chosen by the user).
    bool isOffline() const { return m_offline; }
    bool remoteConfigured() const;
    const std::optional<QString> &error() const { return m_error; }
    /// Informational text key of the last flow ("auth:signupCheckEmail", "auth:resetSent", …).
    const std::optional<QString> &notice() const { return m_notice; }

    /// Asks for the current session, then follows the authentication state.
    QCoro::Task<void> start();

    QCoro::Task<bool> log_in(QString email, QString password);
    QCoro::Task<bool> sign_up(QString email, QString password, QString confirmation, QString name);
    QCoro::Task<bool> request_reset(QString email);
    QCoro::Task<bool> verify_code(QString email, QString code);
    QCoro::Task<bool> set_new_password(QString password, QString confirmation);
    /// Clears the user even when the service call fails.
    QCoro::Task<void> log_out();

    /// Goes on without an account (remote features stay off).
    void continue_offline();
    /// Back from local work to the sign-in screens (only with a configured service).
    void show_sign_in();
    void clear_messages();

Q_SIGNALS:
    void changed();

private:
    void on_auth_change(AuthChange change);
    void fail(const AuthError &error);
    void fail_key(const QString &key);
    void emit_changed() { Q_EMIT changed(); }

    AuthClient &m_auth;
    std::optional<AuthUser> m_user;
    bool m_loading = true;
    bool m_needsPasswordReset = false;
    bool m_offline = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
};

}  // namespace quelvane::ui
