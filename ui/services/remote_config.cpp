#include "services/remote_config.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace quelvane::ui {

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
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        url = object.value(QStringLiteral("url")).toString();
        key = object.value(QStringLiteral("clientKey")).toString();
    }
    url = environment.value(QStringLiteral("QUELVANE_REMOTE_URL"), url).trimmed();
    key = environment.value(QStringLiteral("QUELVANE_REMOTE_KEY"), key).trimmed();

    RemoteConfig config;
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.scheme() == QStringLiteral("https") || parsed.scheme() == QStringLiteral("http")) {
        QUrl base = parsed;
        QString path = base.path();
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        base.setPath(path);
        config.base_url = base;
        config.client_key = key;
    }
    return config;
}

}  // namespace quelvane::ui
