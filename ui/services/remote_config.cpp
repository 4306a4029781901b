/*
 * Reads the service address and client key from the settings file, lets environment variables
 * override each, and accepts the address only over https or over http to this computer. load
 * yields a base URL with key, a refusal, or neither; configured() applies the same address rule
 * again later.
 */
#include "services/remote_config.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace quelvane::ui {

bool RemoteConfig::is_safe_address(const QUrl &url)
{
    // A URL without a host is refused before its scheme is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    if (url.scheme() != QStringLiteral("http"))
        return false;
    const QString host = url.host();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

QString RemoteConfig::default_settings_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/remote-service.json");
}

RemoteConfig RemoteConfig::load(const QProcessEnvironment &environment, const QString &settings_file)
{
    QString url;
    QString key;
    if (QFile file(settings_file); file.open(QIODevice::ReadOnly)) {
        // An unreadable file or non-object JSON leaves both values empty.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        url = object.value(QStringLiteral("url")).toString();
        key = object.value(QStringLiteral("clientKey")).toString();
    }
    // The file's value is only the fallback: a variable that is set, even to blank, replaces it.
    url = environment.value(QStringLiteral("QUELVANE_REMOTE_URL"), url).trimmed();
    key = environment.value(QStringLiteral("QUELVANE_REMOTE_KEY"), key).trimmed();

    RemoteConfig config;
    const QUrl parsed(url, QUrl::StrictMode);
    // Any other scheme, or an empty address, falls through: the config stays unconfigured with no
    // refusal.
    if (parsed.scheme() == QStringLiteral("http") && !parsed.host().isEmpty() && !is_safe_address(parsed)) {
        qWarning("[remote-config] refused %s: plain http is accepted only for this computer",
                 qUtf8Printable(parsed.toDisplayString(QUrl::RemoveUserInfo)));
        config.refusal = QStringLiteral("settings:account.insecureAddress");
    } else if (parsed.scheme() == QStringLiteral("https") || parsed.scheme() == QStringLiteral("http")) {
        QUrl base = parsed;
        QString path = base.path();
        // Trailing slashes are cut so later paths can be appended with a single "/".
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        base.setPath(path);
        config.base_url = base;
        config.client_key = key;
    }
    return config;
}

}  // namespace quelvane::ui
