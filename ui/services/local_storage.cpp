/*
 * Maps each key to one "<key>.json" file in a single directory and reads or replaces that file
 * whole. Every call first passes the key through path_for; an empty path means the key was
 * refused, and get, set and remove then do nothing.
 */
#include "services/local_storage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace quelvane::ui {

LocalStorage::LocalStorage(QString directory) : m_directory(std::move(directory)) {}

QString LocalStorage::default_directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/storage");
}

QString LocalStorage::path_for(const QString &key) const
{
    // Keys become file names: only plain names are accepted, so no key can reach outside the directory.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    // Example: "quelvane-language" passes; "../x", "a/b" and ".hidden" fail the pattern, and
    // "a..b" fits it but is refused by the ".." check.
    if (!plain.match(key).hasMatch() || key.contains(QStringLiteral("..")))
        return {};
    return m_directory + QLatin1Char('/') + key + QStringLiteral(".json");
}

std::optional<Json> LocalStorage::get(const QString &key) const
{
    const QString path = path_for(key);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The false argument turns malformed content into a discarded value instead of an exception.
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

bool LocalStorage::set(const QString &key, const Json &value)
{
    const QString path = path_for(key);
    if (path.isEmpty() || !QDir().mkpath(m_directory))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = value.dump();
    file.write(text.data(), static_cast<qint64>(text.size()));
    // Nothing replaces the old file until commit succeeds, so a failed write keeps the previous
    // value.
    return file.commit();
}

void LocalStorage::remove(const QString &key)
{
    if (const QString path = path_for(key); !path.isEmpty())
        QFile::remove(path);
}

}  // namespace quelvane::ui
