#pragma once

#include "lib/json.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>

namespace quelvane::ui {

class LocalStorage;

/// Texts of the interface in "en", "ko", "ja" and "zh". Keys are "namespace:dotted.path" ("common" when
/// no namespace is given); "{{name}}" is replaced by the value given for `name`, unescaped. A key
/// missing in the current language falls back to English, then to the key itself.
class Translator : public QObject
{
    Q_OBJECT

public:
    static inline const QString fallback_language = QStringLiteral("en");
    static inline const QString storage_key = QStringLiteral("quelvane-language");

    static const QStringList &languages();

    explicit Translator(const QString &language = fallback_language, QObject *parent = nullptr);

    /// The stored choice when it names a known language, else the system language (a locale name such
    /// as "ko_KR" or "zh-Hant-TW") when known, else English.
    static QString resolve_language(const std::optional<Json> &stored, const QString &system_locale);
    /// Resolves the language as above and stores the choice back.
    static QString choose_language(LocalStorage &storage, const QString &system_locale);

    const QString &language() const { return m_language; }
    /// Switches to a known language (others are ignored).
    void set_language(const QString &language);

    QString t(const QString &key, const QHash<QString, QString> &values = {}) const;

Q_SIGNALS:
    void languageChanged(const QString &language);

private:
    static const Json &resources(const QString &language);

    QString m_language;
};

}  // namespace quelvane::ui
