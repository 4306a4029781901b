#pragma once

#include "lib/json.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// Small persisted values of the interface layer ("quelvane-language", "quelvane-general-settings",
/// …), one JSON file per key in a per-user configuration directory.
class LocalStorage
{
public:
    /// Uses `directory`; the default is the per-user configuration location of the application.
    explicit LocalStorage(QString directory = default_directory());

    static QString default_directory();

    /// The stored value; absent when never stored, unreadable or not valid JSON.
    std::optional<Json> get(const QString &key) const;
    /// Replaces the value atomically; false when it could not be written.
    bool set(const QString &key, const Json &value);
    void remove(const QString &key);

    const QString &directory() const { return m_directory; }

private:
    QString path_for(const QString &key) const;

    QString m_directory;
};

}  // namespace quelvane::ui
