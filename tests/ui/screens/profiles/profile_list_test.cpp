// The profile list's rules (search, favourites-first sort, pages) and the trigger form's checks.
#include "data/profile.h"
#include "screens/profiles/profile_list.h"
#include "screens/profiles/trigger_dialog.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// Builds a Profile with only the fields that sorting and search use; the name is also used as the
// id, so each row is distinct.
Profile row(const char *name, bool favourite, int total_time, std::optional<double> weight, int triggers)
{
    Profile p;
    p.id = QString::fromLatin1(name);
    p.name = QString::fromLatin1(name);
    p.isFavorite = favourite;
    p.totalTime = total_time;
    p.startWeight = weight;
    p.triggerCount = triggers;
    return p;
}

// Turns rows into their names, so a whole order can be compared as one QStringList.
QStringList names(const QList<Profile> &rows)
{
    QStringList out;
    for (const Profile &p : rows)
        out << p.name;
    return out;
}

// Under every column and direction, the favourites (B10, c) come before the others, and each group
// is ordered by the chosen column.
TEST(ProfileList, FavouritesStayOnTopUnderEverySortAndNumbersSortAsNumbers)
{
    // In order, the rows are: b2 (900 s, 2.5, 3 triggers), B10 (favourite, 120 s, no weight, 0
    // triggers), a (60 s, 10, 12 triggers) and c (favourite, 1000 s, 1, 1 trigger).
    const QList<Profile> all{row("b2", false, 900, 2.5, 3), row("B10", true, 120, std::nullopt, 0), row("a", false, 60, 10, 12),
                             row("c", true, 1000, 1, 1)};
    struct Case
    {
        const char *column;
        bool ascending;
        QStringList expected;
    };
    // For duration descending: the favourites come first as c (1000) then B10 (120), then the rest
    // as b2 (900) then a (60). For startWeight ascending, B10 counts as 0 and so comes before c at
    // 1.
    const Case cases[] = {
        {"name", true, {QStringLiteral("B10"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b2")}},
        {"duration", true, {QStringLiteral("B10"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b2")}},
        {"duration", false, {QStringLiteral("c"), QStringLiteral("B10"), QStringLiteral("b2"), QStringLiteral("a")}},
        // 12 triggers sorts above 3 (not "12" < "3"); an absent weight counts as 0.
        {"triggerCount", false, {QStringLiteral("c"), QStringLiteral("B10"), QStringLiteral("a"), QStringLiteral("b2")}},
        {"startWeight", true, {QStringLiteral("B10"), QStringLiteral("c"), QStringLiteral("b2"), QStringLiteral("a")}},
    };
    for (const Case &c : cases) {
        // sort_profiles sorts in place, so each case sorts a fresh copy of the same input.
        QList<Profile> rows = all;
        sort_profiles(rows, QString::fromLatin1(c.column), c.ascending);
        EXPECT_EQ(names(rows), c.expected) << c.column << (c.ascending ? " asc" : " desc");
    }
}

// filter_profiles keeps rows where the query is found in the name, the description or the
// roasterId, ignoring case.
TEST(ProfileList, SearchLooksAtNameDescriptionAndRoasterInAnyCase)
{
    QList<Profile> all{row("Kenya", false, 0, {}, 0), row("Brazil", false, 0, {}, 0), row("Peru", false, 0, {}, 0)};
    all[1].description = QStringLiteral("for espresso");
    all[2].roasterId = QStringLiteral("SIM-roaster");
    EXPECT_EQ(names(filter_profiles(all, QStringLiteral("KEN"))), QStringList{QStringLiteral("Kenya")});
    EXPECT_EQ(names(filter_profiles(all, QStringLiteral("Espresso"))), QStringList{QStringLiteral("Brazil")});
    EXPECT_EQ(names(filter_profiles(all, QStringLiteral("sim"))), QStringList{QStringLiteral("Peru")});
    // A query of only spaces counts as no query, so all three rows are kept.
    EXPECT_EQ(filter_profiles(all, QStringLiteral("  ")).size(), 3);
}

// page_window gives the first index, the row count on the page, the page after clamping and the
// number of pages.
TEST(ProfileList, PagesClampIntoRange)
{
    struct Case
    {
        int total, size, page;
        PageWindow expected;
    };
    // Take 60 rows, 25 per page, page 9: there are 3 pages, so the page clamps to 3, first is 50
    // and count is 10. Page 0 clamps up to 1, and 0 rows still make 1 empty page.
    const Case cases[] = {{0, 25, 1, {0, 0, 1, 1}},   {25, 25, 1, {0, 25, 1, 1}}, {26, 25, 2, {25, 1, 2, 2}},
                          {60, 25, 9, {50, 10, 3, 3}}, {60, 25, 0, {0, 25, 1, 3}}};
    for (const Case &c : cases) {
        const PageWindow w = page_window(c.total, c.size, c.page);
        // std::tie compares all four fields in one check, so the message shows which input failed.
        EXPECT_EQ(std::tie(w.first, w.count, w.page, w.pages),
                  std::tie(c.expected.first, c.expected.count, c.expected.page, c.expected.pages))
            << c.total << "/" << c.size << " page " << c.page;
    }
}

// put_setpoint keeps each channel's entries sorted by time and replaces an entry that has the same
// time.
TEST(ProfileEdits, SetpointsReplaceTheSameTimeAndStaySorted)
{
    SetpointSchedule schedule;
    put_setpoint(schedule, "burner_set", 60, 70);
    // This entry is added after the one at 60, but the output puts time 0 first.
    put_setpoint(schedule, "burner_set", 0, 50);
    put_setpoint(schedule, "burner_set", 60, 75);  // the entry at 1:00 is replaced
    put_setpoint(schedule, "air_set", 30, 40);
    EXPECT_EQ(setpoints_json(schedule), (Json{{"burner_set", {{{"time", 0}, {"value", 50}}, {{"time", 60}, {"value", 75}}}},
                                             {"air_set", {{{"time", 30}, {"value", 40}}}}}));

    QList<ProfileCrack> cracks;
    // next_crack_type offers first_crack while none is there. With only a second_crack present it
    // still offers first_crack, and with both present it offers nothing.
    EXPECT_EQ(next_crack_type(cracks), QStringLiteral("first_crack"));
    cracks.append({{}, QStringLiteral("second_crack"), 700});
    EXPECT_EQ(next_crack_type(cracks), QStringLiteral("first_crack"));
    cracks.append({{}, QStringLiteral("first_crack"), 500});
    EXPECT_EQ(next_crack_type(cracks), QString()) << "no third crack";

    // "1:05" is 65 seconds. A seconds part of 75 is rejected, and so is "123:00".
    EXPECT_EQ(parse_minutes_seconds(QStringLiteral("1:05")), 65);
    EXPECT_EQ(parse_minutes_seconds(QStringLiteral("1:75")), std::nullopt);
    EXPECT_EQ(parse_minutes_seconds(QStringLiteral("123:00")), std::nullopt);
    // This uses the same rule as the batch list: a space-separated time with no zone gets a T and
    // a Z, and an offset is kept.
    EXPECT_EQ(normalized_timestamp(QStringLiteral("2026-01-02 03:04:05")), QStringLiteral("2026-01-02T03:04:05Z"));
    EXPECT_EQ(normalized_timestamp(QStringLiteral("2026-01-02T03:04:05+09:00")), QStringLiteral("2026-01-02T03:04:05+09:00"));
    // 8.5 is 10 reduced by 15 percent.
    EXPECT_EQ(derived_end_weight(10, 15), 8.5);
    // One pound is 0.45359237 kg, so 10 lb is 4.5359237 kg.
    EXPECT_NEAR(weight_to_kg(10, QStringLiteral("lb")), 4.5359237, 1e-9);
}

// validate_trigger maps each field key to the key of its message; an empty map means the trigger
// is valid.
TEST(TriggerForm, EachProblemIsNamedAtItsField)
{
    // Builds a trigger with the given name and conditions, and adds one notification action when
    // action is true.
    const auto with = [](std::string name, std::vector<TriggerCondition> conditions, bool action) {
        ProfileTrigger t;
        t.name = std::move(name);
        t.conditions = std::move(conditions);
        if (action)
            t.actions.push_back({"a", "notification", 2, false, 0});
        return t;
    };
    struct Case
    {
        ProfileTrigger trigger;
        QHash<QString, QString> expected;
    };
    // "1:05" and "01:00" are both valid times. Having no conditions and having no actions are
    // reported separately. A condition problem is keyed by its index. A profile_event value such
    // as "fc_start" is not checked as a number.
    const Case cases[] = {
        {with("ok", {{"c", "time", "gte", "1:05"}}, true), {}},
        {with("  ", {{"c", "time", "gte", "01:00"}}, true), {{QStringLiteral("name"), QStringLiteral("validation.nameRequired")}}},
        {with("x", {}, false),
         {{QStringLiteral("conditions"), QStringLiteral("validation.conditionRequired")},
          {QStringLiteral("actions"), QStringLiteral("validation.actionRequired")}}},
        {with("x", {{"c", "time", "gte", "1:75"}}, true), {{QStringLiteral("condition.0"), QStringLiteral("validation.timeFormat")}}},
        {with("x", {{"c", "time", "gte", "00:00"}, {"d", "bt", "gte", "hot"}}, true),
         {{QStringLiteral("condition.1"), QStringLiteral("validation.numberRequired")}}},
        {with("x", {{"c", "profile_event", "eq", "fc_start"}}, true), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validate_trigger(c.trigger), c.expected) << c.trigger.name;
}

}  // namespace
}  // namespace quelvane::ui
