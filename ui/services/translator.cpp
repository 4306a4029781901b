/*
 * Looks up interface texts in per-language JSON resources and fills in their placeholders.
 * resources loads every language in languages() once. t searches the current language, then
 * English, and otherwise answers the key itself. The static helpers pick the starting language
 * from a stored choice or a system locale. set_language switches only to a listed language and
 * signals languageChanged only when the language actually changes.
 */
#include "services/translator.h"

#include "services/local_storage.h"

#include <QFile>
#include <QRegularExpression>

namespace quelvane::ui {
namespace {

Json load_language(const QString &language)
{
    QFile file(QStringLiteral(":/i18n/%1.json").arg(language));
    // A resource that cannot be opened, or whose content is not a JSON object, leaves the language
    // with no texts, so every lookup in it falls back.
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    const QByteArray bytes = file.readAll();
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return value.is_object() ? value : Json::object();
}

const Json *find_text(const Json &resources, const QString &key)
{
    // Only the first colon separates the namespace: "settings:account.title" walks settings, then
    // account, then title, and a key without a colon is looked up under common.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    const QString ns = colon < 0 ? QStringLiteral("common") : key.left(colon);
    const QString path = colon < 0 ? key : key.mid(colon + 1);

    const auto found = resources.find(ns.toStdString());
    if (found == resources.end())
        return nullptr;
    const Json *node = &*found;
    for (const QString &part : path.split(QLatin1Char('.'))) {
        if (!node->is_object())
            return nullptr;
        const auto next = node->find(part.toStdString());
        if (next == node->end())
            return nullptr;
        node = &*next;
    }
    // A path ending on an object or a number counts as missing, so callers can always read the
    // node they get as a string.
    return node->is_string() ? node : nullptr;
}

// One pass over the text, so an inserted value is never read as a placeholder itself.
QString interpolate(const QString &text, const QHash<QString, QString> &values)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{\\s*([A-Za-z0-9_.]+)\\s*\\}\\}"));
    QString out;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        const auto value = values.constFind(match.captured(1));
        // A name with no value keeps its placeholder as written, e.g. "{{ count }}" stays in the
        // text.
        out += value != values.cend() ? *value : match.captured(0);
        from = match.capturedEnd();
    }
    out += text.mid(from);
    return out;
}

}  // namespace

const QStringList &Translator::languages()
{
    static const QStringList all{QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("ja"), QStringLiteral("zh")};
    return all;
}

Translator::Translator(const QString &language, QObject *parent) : QObject(parent), m_language(fallback_language)
{
    set_language(language);
}

const Json &Translator::resources(const QString &language)
{
    // Loaded once per language and never changed afterwards.
    static const std::map<QString, Json> loaded = [] {
        std::map<QString, Json> all;
        for (const QString &code : languages())
            all.emplace(code, load_language(code));
        return all;
    }();
    const auto it = loaded.find(language);
    // An unlisted language gets the English texts; at always finds them because languages() lists
    // en.
    return it != loaded.end() ? it->second : loaded.at(fallback_language);
}

QString Translator::resolve_language(const std::optional<Json> &stored, const QString &system_locale)
{
    if (stored && stored->is_string()) {
        const QString code = QString::fromStdString(stored->get<std::string>());
        if (languages().contains(code))
            return code;
    }
    // Only the part before the first underscore or hyphen counts, lowercased: "ko_KR" gives ko and
    // "zh-Hant-TW" gives zh.
    const QString base = system_locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    return languages().contains(base) ? base : fallback_language;
}

QString Translator::choose_language(LocalStorage &storage, const QString &system_locale)
{
    const QString language = resolve_language(storage.get(storage_key), system_locale);
    // The resolved code is written back even when it came from the system locale, so later starts
    // read it as the stored choice.
    storage.set(storage_key, Json(language.toStdString()));
    return language;
}

void Translator::set_language(const QString &language)
{
    if (!languages().contains(language) || language == m_language)
        return;
    m_language = language;
    Q_EMIT languageChanged(m_language);
}

QString Translator::t(const QString &key, const QHash<QString, QString> &values) const
{
    const Json *text = find_text(resources(m_language), key);
    if (text == nullptr)
        text = find_text(resources(fallback_language), key);
    if (text == nullptr)
        return key;
    return interpolate(QString::fromStdString(text->get<std::string>()), values);
}

}  // namespace quelvane::ui
