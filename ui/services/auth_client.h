#pragma once

#include "services/auth_types.h"
#include "services/remote_config.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quelvane::ui {

class SessionVault;

/// The client of the remote service's authentication interface. It keeps the signed-in session in a
/// `SessionVault`, refreshes it shortly before it expires and reports every change of the
/// authentication state. Without a configured service every call fails at once and nobody is signed in.
class AuthClient : public QObject
{
    Q_OBJECT

public:
    /// Seconds since the Unix epoch; tests hand in their own.
    using Clock = std::function<qint64()>;
    /// How long before expiry the session is refreshed, seconds.
    static constexpr qint64 refresh_margin = 60;

    AuthClient(RemoteConfig config, SessionVault &vault, Clock clock = {}, QObject *parent = nullptr);

    bool configured() const { return m_config.configured(); }
    const RemoteConfig &config() const { return m_config; }
    bool session_persistent() const;
    const std::optional<AuthSession> &session() const { return m_session; }
    /// Milliseconds from when the refresh was scheduled until it runs; empty when none is scheduled.
    std::optional<int> scheduled_refresh_ms() const
    {
        return m_refresh_timer.isActive() ? std::optional<int>(m_refresh_timer.interval()) : std::nullopt;
    }

    /// The stored session, refreshed first when it is about to expire; empty when nobody is signed in.
    QCoro::Task<AuthResult<std::optional<AuthSession>>> current_session();
    QCoro::Task<AuthResult<AuthSession>> sign_in(QString email, QString password);
    /// Signs up with the name as account metadata. Answers the session when the service signs the
    /// user in at once, nothing when the e-mail address must be confirmed first.
    QCoro::Task<AuthResult<std::optional<AuthSession>>> sign_up(QString email, QString password, QString name);
    /// Asks for the password-reset e-mail; its link returns to the application's own URL scheme.
    QCoro::Task<AuthResult<void>> request_password_reset(QString email);
    /// Signs in with the code from the reset e-mail and raises the password-recovery state.
    QCoro::Task<AuthResult<void>> verify_recovery_code(QString email, QString code);
    /// Takes the session carried by a returned reset link and raises the password-recovery state.
    QCoro::Task<AuthResult<void>> open_recovery_link(QUrl link);
    QCoro::Task<AuthResult<AuthUser>> update_password(QString password);
    /// Signs out; the local session is cleared even when the service cannot be reached.
    QCoro::Task<void> sign_out();
    /// Trades the refresh token for a new session. A refused token signs the user out.
    QCoro::Task<AuthResult<AuthSession>> refresh();

Q_SIGNALS:
    void authStateChanged(quelvane::ui::AuthChange change);
    /// A refresh ended (either way); concurrent refreshes wait for it.
    void refreshSettled();

private:
    struct Reply
    {
        int status = 0;
        QJsonObject body;
        std::optional<AuthError> error;
    };

    QCoro::Task<Reply> send(const char *verb, QString path, QJsonObject body, std::optional<QString> bearer);
    QCoro::Task<void> adopt(AuthSession session, AuthChange change);
    QCoro::Task<void> forget();
    void schedule_refresh();
    QUrl endpoint(const QString &path) const;
    static AuthError not_configured();

    RemoteConfig m_config;
    SessionVault &m_vault;
    Clock m_clock;
    QNetworkAccessManager m_network;
    QTimer m_refresh_timer;
    std::optional<AuthSession> m_session;
    bool m_loaded = false;
    bool m_refreshing = false;
};

/// Reads a reset link's fragment ("access_token=…&refresh_token=…&type=recovery"); a link that
/// carries an error answers it.
AuthResult<AuthSession> parse_recovery_link(const QUrl &link, qint64 now);

}  // namespace quelvane::ui
