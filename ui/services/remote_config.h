#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

namespace quelvane::ui {

/// Where the remote service lives and the client key it expects. Both are settings of the
/// installation, never built in: the environment (QUELVANE_REMOTE_URL, QUELVANE_REMOTE_KEY) wins over
/// the settings file ("remote-service.json" with "url" and "clientKey" in the configuration directory).
struct RemoteConfig
{
    QUrl base_url;
    QString client_key;
    /// Where the password-reset link returns: the application's own URL scheme.
    QString recovery_redirect = QStringLiteral("quelvane-scope://auth/recovery");
    /// Why a configured address was refused, as a translation key; empty when none was refused.
    QString refusal{};

    bool configured() const { return is_safe_address(base_url) && !client_key.isEmpty(); }

    /// Passwords and tokens travel to this address: https anywhere, plain http only to this computer.
    static bool is_safe_address(const QUrl &url);

    static QString default_settings_file();
    static RemoteConfig load(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                             const QString &settings_file = default_settings_file());
};

}  // namespace quelvane::ui
