/*
 * Tests the Translator's key lookup and interpolation, checks that each translated resource file
 * has every English key, and tests how a language is chosen and stored, plus LocalStorage's
 * handling of unreadable files and escaping keys. A Translator is built with or without a language
 * code and queried through t, optionally with a map of placeholder values. resolve_language is
 * checked as a pure function of a stored JSON value and a system locale string. choose_language is
 * checked against a real LocalStorage in a temporary directory, reading and writing under
 * Translator::storage_key. The completeness test reads the JSON resources directly rather than
 * going through Translator.
 */
#include "services/local_storage.h"
#include "services/translator.h"
#include "support/temp_dir.h"

#include <QFile>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

TEST(Translator, LooksUpNamespacedKeysWithInterpolationAndFallsBackToEnglish)
{
    // Built with a language code; the default-constructed Translator below is the one that answers
    // in English.
    Translator translator(QStringLiteral("ko"));
    EXPECT_EQ(translator.t(QStringLiteral("common:quit")), QStringLiteral("종료"));
    EXPECT_EQ(translator.t(QStringLiteral("quitConfirm")), QStringLiteral("정말 종료하시겠습니까?"));  // "common" by default

    Translator english;
    EXPECT_EQ(english.t(QStringLiteral("nav:batch")), QStringLiteral("Batch History"));
    // The value supplied for email itself contains {{email}}, and the expected text keeps it
    // literally, so inserted text is not expanded a second time.
    EXPECT_EQ(english.t(QStringLiteral("auth:resetSent"), {{QStringLiteral("email"), QStringLiteral("<b>{{email}}</b>")}}),
              QStringLiteral("If an account exists for <b>{{email}}</b>, an email with a reset link and a code is on "
                             "its way. Open the link, or enter the code below."));
    // An unknown key shows itself; a placeholder without a value stays as written.
    EXPECT_EQ(english.t(QStringLiteral("nav:nowhere.at.all")), QStringLiteral("nav:nowhere.at.all"));
    EXPECT_EQ(english.t(QStringLiteral("auth:resetSent")).contains(QStringLiteral("{{email}}")), true);
}

TEST(Translator, EveryLanguageHasEveryEnglishKey)
{
    // A key missing in a language would silently show the English text there.
    QFile file(QStringLiteral(":/i18n/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Top-level members of the resource are namespaces; nested objects below them form dotted key
    // paths.
    const Json all = Json::parse(file.readAll().toStdString());
    std::vector<QString> keys;
    // Walks an object depth-first, joining member names with dots; only non-object leaves become
    // keys, so {"a":{"b":"x"}} under an empty prefix yields "a.b". It goes through std::function
    // because a lambda cannot name itself to recurse.
    std::function<void(const std::string &, const Json &)> collect = [&](const std::string &prefix, const Json &node) {
        for (const auto &[name, value] : node.items()) {
            const std::string path = prefix.empty() ? name : prefix + "." + name;
            if (value.is_object())
                collect(path, value);
            else
                keys.push_back(QString::fromStdString(path));
        }
    };
    // keys accumulates across namespaces. After each namespace is collected, only keys still
    // lacking a colon (the ones just added) get that namespace prefixed, so "quit" under common
    // becomes "common:quit" and is not prefixed again when nav adds "batch" as "nav:batch".
    for (const auto &[ns, node] : all.items()) {
        collect("", node);
        for (QString &key : keys) {
            if (!key.contains(QLatin1Char(':')))
                key = QString::fromStdString(ns) + QLatin1Char(':') + key;
        }
    }
    // Guards against a resource that parses to almost nothing, which would make the per-language
    // comparison pass trivially.
    ASSERT_GT(keys.size(), 50u);
    for (const QString &language : {QStringLiteral("ko"), QStringLiteral("ja"), QStringLiteral("zh")}) {
        QFile translated(QStringLiteral(":/i18n/%1.json").arg(language));
        ASSERT_TRUE(translated.open(QIODevice::ReadOnly));
        const Json other = Json::parse(translated.readAll().toStdString());
        for (const QString &key : keys) {
            // section(':', 0, 0) is the namespace; section(':', 1) split on dots gives the path,
            // which is walked one level at a time.
            const QString ns = key.section(QLatin1Char(':'), 0, 0);
            // at throws if the whole namespace is missing from the translated file, so that case
            // fails by exception rather than with the message below.
            const Json *node = &other.at(ns.toStdString());
            for (const QString &part : key.section(QLatin1Char(':'), 1).split(QLatin1Char('.'))) {
                // ASSERT returns from the whole test, so only the first missing key is reported in
                // a run.
                ASSERT_TRUE(node->contains(part.toStdString())) << language.toStdString() << " lacks " << key.toStdString();
                node = &node->at(part.toStdString());
            }
        }
    }
}

TEST(Translator, ChoosesTheStoredLanguageElseTheSystemOneAndStoresTheChoice)
{
    struct Case
    {
        // What storage would hold: nothing, a language string, or a value that is not a string at
        // all.
        std::optional<Json> stored;
        const char *system;
        const char *expected;
    };
    // A stored "ja" beats a Korean system. Without a stored value, the system locale's language
    // part decides: both "zh_Hant_TW" and "zh-CN" give "zh", and an unsupported "de_DE" gives
    // "en". A stored but unsupported "fr" falls back to the system "ja_JP". A stored 42 is ignored
    // and locale "C" gives "en".
    const Case cases[] = {
        {Json("ja"), "ko_KR", "ja"},
        {std::nullopt, "ko_KR", "ko"},
        {std::nullopt, "zh_Hant_TW", "zh"},
        {std::nullopt, "zh-CN", "zh"},
        {std::nullopt, "de_DE", "en"},
        {Json("fr"), "ja_JP", "ja"},
        {Json(42), "C", "en"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Translator::resolve_language(c.stored, QString::fromLatin1(c.system)), QString::fromLatin1(c.expected))
            << c.system;
    }

    quelvane::test::TempDir dir;
    LocalStorage storage(QString::fromStdString(dir.path().string()));
    // Nothing is stored yet, so the system locale decides, and the result is written back.
    EXPECT_EQ(Translator::choose_language(storage, QStringLiteral("ko_KR")), QStringLiteral("ko"));
    EXPECT_EQ(storage.get(Translator::storage_key), Json("ko"));
    // A different system locale no longer matters once a choice is stored.
    EXPECT_EQ(Translator::choose_language(storage, QStringLiteral("en_US")), QStringLiteral("ko"));
}

TEST(LocalStorage, AValueThatDoesNotParseReadsAsAbsentAndKeysStayInsideTheDirectory)
{
    quelvane::test::TempDir dir;
    const QString root = QString::fromStdString(dir.path().string());
    LocalStorage storage(root + QStringLiteral("/storage"));
    // set reports success; the value lands in <key>.json inside the storage directory, the file
    // that is overwritten below.
    ASSERT_TRUE(storage.set(QStringLiteral("quelvane-chart-settings"), Json{{"a", 1}}));
    EXPECT_EQ(storage.get(QStringLiteral("quelvane-chart-settings")), (Json{{"a", 1}}));

    QFile broken(root + QStringLiteral("/storage/quelvane-chart-settings.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncated JSON: get must come back empty instead of throwing.
    broken.write("{\"a\": ");
    broken.close();
    EXPECT_FALSE(storage.get(QStringLiteral("quelvane-chart-settings")));

    // A key containing ".." is refused, and no file appears one level above the storage directory.
    EXPECT_FALSE(storage.set(QStringLiteral("../escape"), Json(1)));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/escape.json")));
}

}  // namespace
}  // namespace quelvane::ui
