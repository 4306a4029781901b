// A list read anew keeps what changed here while the read was under way.
#include "data/reloaded_list.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

struct Item
{
    QString id;
};

QList<Item> items(const QStringList &ids)
{
    QList<Item> out;
    for (const QString &id : ids)
        out.push_back({id});
    return out;
}

QStringList ids(const QList<Item> &list)
{
    QStringList out;
    for (const Item &item : list)
        out << item.id;
    return out;
}

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(ReloadedList, KeepsWhatWasAddedOrRemovedWhileTheReadWasUnderWay)
{
    // The ids the list held when the read began, what the read returned, what the list holds when
    // the rows arrive, and the list kept.
    struct Case
    {
        const char *what, *before, *read, *now, *expected;
    };
    const Case cases[] = {
        {"nothing changed", "a b", "a b", "a b", "a b"},
        {"the read brings rows from elsewhere", "a", "c a", "a", "c a"},
        {"added here meanwhile, missing from the read", "a b", "a b", "n a b", "n a b"},
        {"added here meanwhile, already in the read", "a", "n a", "n a", "n a"},
        {"removed here meanwhile, still in the read", "a b", "a b", "a", "a"},
        {"removed elsewhere", "a b", "a", "a b", "a"},
        {"the first read, with a save before it returned", "", "a", "n", "n a"},
    };
    for (const Case &c : cases) {
        const QStringList before = words(c.before);
        const QSet<QString> held_before(before.begin(), before.end());
        EXPECT_EQ(ids(keep_changes_made_meanwhile(items(words(c.read)), held_before, items(words(c.now)))), words(c.expected))
            << c.what;
    }
}

}  // namespace
}  // namespace quelvane::ui
