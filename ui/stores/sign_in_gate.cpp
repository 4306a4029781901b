/*
 * Decides which screen the account flow shows, from four pieces of state: loading, needing a new
 * password, offline, and the signed-in user. Each action checks its input first, clears old
 * messages, awaits the auth client, and then either turns an error into a translation key or
 * updates state. Every visible change ends in emit_changed. start must run first so that later
 * session changes are followed.
 */
#include "stores/sign_in_gate.h"

#include "services/auth_client.h"
#include "stores/account_format.h"

namespace quelvane::ui {

SignInGate::SignInGate(AuthClient &auth, QObject *parent) : QObject(parent), m_auth(auth) {}

bool SignInGate::remoteConfigured() const
{
    return m_auth.configured();
}

SignInGate::View SignInGate::view() const
{
    // Checked in order of priority: loading hides everything, and a pending password reset wins
    // over the main screen even while signed in.
    if (m_loading)
        return View::Loading;
    if (m_needsPasswordReset)
        return View::SetNewPassword;
    // Offline reaches the main screen without any user.
    if (isAuthenticated() || m_offline)
        return View::Main;
    return View::SignIn;
}

QCoro::Task<void> SignInGate::start()
{
    m_loading = true;
    emit_changed();
    // Follow changes from the start, so a recovery link that arrives while the session is read counts.
    connect(&m_auth, &AuthClient::authStateChanged, this, &SignInGate::on_auth_change, Qt::UniqueConnection);
    const auto current = co_await m_auth.current_session();
    // If the read fails but the client still holds a session, m_user is left as it was.
    if (current.ok() && current.value())
        m_user = current.value()->user;
    else if (!m_auth.session())
        m_user.reset();
    // Without a remote service there is nobody to sign in: work locally.
    m_offline = !m_auth.configured();
    m_loading = false;
    emit_changed();
}

void SignInGate::on_auth_change(AuthChange change)
{
    const auto &session = m_auth.session();
    // A recovery link also ends loading, so the reset screen can appear while start is still
    // waiting.
    if (change == AuthChange::PasswordRecovery) {
        m_needsPasswordReset = true;
        m_loading = false;
    }
    if (session)
        m_user = session->user;
    else
        m_user.reset();
    emit_changed();
}

void SignInGate::fail(const AuthError &error)
{
    // The raw message goes to the log; the user sees only the translated key.
    qWarning("[auth] %s", qUtf8Printable(error.message));
    fail_key(auth_error_key(error));
}

void SignInGate::fail_key(const QString &key)
{
    m_error = key;
    // An error replaces any notice, so at most one message shows.
    m_notice.reset();
    emit_changed();
}

void SignInGate::clear_messages()
{
    // Skips the signal when there is nothing to clear.
    if (!m_error && !m_notice)
        return;
    m_error.reset();
    m_notice.reset();
    emit_changed();
}

QCoro::Task<bool> SignInGate::log_in(QString email, QString password)
{
    if (const auto problem = validate_login(email, password)) {
        fail_key(*problem);
        co_return false;
    }
    clear_messages();
    // The email is sent trimmed; the password is sent exactly as typed.
    const auto result = co_await m_auth.sign_in(email.trimmed(), password);
    if (!result.ok()) {
        fail(result.error());
        co_return false;
    }
    m_offline = false;
    emit_changed();
    co_return true;
}

QCoro::Task<bool> SignInGate::sign_up(QString email, QString password, QString confirmation, QString name)
{
    if (const auto problem = validate_sign_up(email, password, confirmation)) {
        fail_key(*problem);
        co_return false;
    }
    clear_messages();
    const auto result = co_await m_auth.sign_up(email.trimmed(), password, name);
    if (!result.ok()) {
        fail(result.error());
        co_return false;
    }
    // When the result holds no value, the check-your-mail notice is set. It is set after
    // clear_messages, so it stays visible.
    if (!result.value())
        m_notice = QStringLiteral("auth:signupCheckEmail");
    m_offline = false;
    emit_changed();
    co_return true;
}

QCoro::Task<bool> SignInGate::request_reset(QString email)
{
    if (!is_valid_email(email)) {
        fail_key(QStringLiteral("validation:invalidEmail"));
        co_return false;
    }
    clear_messages();
    const auto result = co_await m_auth.request_password_reset(email.trimmed());
    if (!result.ok()) {
        fail(result.error());
        co_return false;
    }
    m_notice = QStringLiteral("auth:resetSent");
    emit_changed();
    co_return true;
}

QCoro::Task<bool> SignInGate::verify_code(QString email, QString code)
{
    if (code.trimmed().isEmpty()) {
        fail_key(QStringLiteral("validation:codeRequired"));
        co_return false;
    }
    clear_messages();
    const auto result = co_await m_auth.verify_recovery_code(email.trimmed(), code);
    if (!result.ok()) {
        fail(result.error());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SignInGate::set_new_password(QString password, QString confirmation)
{
    if (const auto problem = validate_new_password(password, confirmation)) {
        fail_key(*problem);
        co_return false;
    }
    clear_messages();
    const auto result = co_await m_auth.update_password(password);
    if (!result.ok()) {
        fail(result.error());
        co_return false;
    }
    // Clearing the flag lets view move on from SetNewPassword.
    m_needsPasswordReset = false;
    emit_changed();
    co_return true;
}

QCoro::Task<void> SignInGate::log_out()
{
    co_await m_auth.sign_out();
    m_user.reset();
    m_needsPasswordReset = false;
    // After sign-out the app stays offline only when no remote service exists; otherwise view
    // falls back to SignIn.
    m_offline = !m_auth.configured();
    emit_changed();
}

void SignInGate::continue_offline()
{
    m_offline = true;
    m_error.reset();
    m_notice.reset();
    emit_changed();
}

void SignInGate::show_sign_in()
{
    // Without a remote service there is no sign-in screen to show, so offline mode stays.
    if (!m_auth.configured())
        return;
    m_offline = false;
    m_error.reset();
    m_notice.reset();
    emit_changed();
}

}  // namespace quelvane::ui
