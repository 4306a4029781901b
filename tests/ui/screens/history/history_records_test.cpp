// The batch history's pure parts: stored rows read back, list cells, search, the values a save writes,
// and the production summary of the batches a search matched.
#include "data/batch_edit.h"
#include "data/batch_session.h"
#include "data/production_summary.h"
#include "screens/history/batch_columns.h"
#include "screens/history/batch_export.h"
#include "screens/history/batch_panels.h"

#include "support/qt_printers.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane::ui {
namespace {

// Timestamps in SQLite's space-separated form gain the T and a Z. Text that already carries an
// offset or fractional seconds is kept as it is, and empty stays empty.
TEST(HistoryRecords, StoredTimeStampsReadAsUtcIsoText)
{
    EXPECT_EQ(normalize_timestamp(QStringLiteral("2025-03-01 09:30:00")), QStringLiteral("2025-03-01T09:30:00Z"));
    EXPECT_EQ(normalize_timestamp(QStringLiteral("2025-03-01T09:30:00+09:00")), QStringLiteral("2025-03-01T09:30:00+09:00"));
    EXPECT_EQ(normalize_timestamp(QStringLiteral("2025-03-01T09:30:00.250Z")), QStringLiteral("2025-03-01T09:30:00.250Z"));
    EXPECT_EQ(normalize_timestamp(QString()), QString());
}

TEST(HistoryRecords, ARowReadsIntoTheRecordIgnoringUnknownColumns)
{
    const Json row = {{"id", "b1"},          {"start_time", "2025-03-01T09:30:00Z"}, {"charge_weight", 1000},
                      {"drop_weight", nullptr}, {"notes", nullptr},                  {"created_at", "2025-03-01 09:30:00"},
                      {"synced_at", ""},     {"roaster_model", "R-5"},               {"a_column_from_later", 42}};
    // The row has nulls, an empty synced_at and a column the reader does not know, which must
    // simply be ignored.
    const RoastSession s = session_from_row(row);
    EXPECT_EQ(s.id, QStringLiteral("b1"));
    EXPECT_EQ(s.chargeWeight, 1000);
    // Null weights and an empty synced_at read as no value, and null notes as an empty string.
    // created_at is normalized as normalize_timestamp does.
    EXPECT_FALSE(s.dropWeight.has_value());
    EXPECT_EQ(s.notes, QString());
    EXPECT_EQ(s.createdAt, QStringLiteral("2025-03-01T09:30:00Z"));
    EXPECT_FALSE(s.syncedAt.has_value());
    // With only roaster_model set, roasterText answers it.
    EXPECT_EQ(s.roasterText(), QStringLiteral("R-5"));
}

TEST(HistoryRecords, ATableResultReadsLikeItsRowsAsObjects)
{
    // name and rating each appear twice among the columns, and the third row has only two cells,
    // to cover duplicate names and short rows.
    const Json table = {
        {"columns", {"id", "name", "charge_weight", "notes", "extra", "rating", "name", "rating"}},
        {"rows",
         {
             {"b1", "Kenya", 1000, nullptr, 1, 4, nullptr, 5},
             {"b2", nullptr, 900, "sweet", 2, 3, "Guji", nullptr},
             {"b3", "short row"},
         }},
    };
    const QList<RoastSession> sessions = sessions_from_table(table);
    ASSERT_EQ(sessions.size(), 3);
    // Each session must equal the one read from an object built here by assigning the columns left
    // to right.
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        // The same row as an object, later columns of one name winning as in a query's row objects.
        Json object = Json::object();
        const Json &row = table["rows"][static_cast<std::size_t>(i)];
        for (std::size_t c = 0; c < row.size(); ++c)
            object[table["columns"][c].get<std::string>()] = row[c];
        EXPECT_EQ(sessions[i], session_from_row(object)) << i;
    }
    // In the second row, name is null then "Guji" and rating is 3 then null, so the later column
    // wins both times. In the first row, rating 4 then 5 gives 5.
    EXPECT_EQ(sessions[1].name, QStringLiteral("Guji"));
    EXPECT_EQ(sessions[1].notes, QStringLiteral("sweet"));
    EXPECT_EQ(sessions[0].rating, 5);
    EXPECT_FALSE(sessions[1].rating.has_value()) << "the last of two columns of one name is the one read";

    // A bare array, a table without rows, and a row that is not an array are all tolerated. The
    // first two give no sessions, the last a default session.
    EXPECT_TRUE(sessions_from_table(Json::array()).isEmpty());
    EXPECT_TRUE(sessions_from_table({{"columns", {"id"}}}).isEmpty());
    const auto odd = sessions_from_table({{"columns", {"id"}}, {"rows", {"not a row"}}});
    ASSERT_EQ(odd.size(), 1);
    EXPECT_EQ(odd[0], RoastSession{});
}

TEST(HistoryRecords, StoredCurvesSkipUnreadablePointsAndKeepMissingChannelsMissing)
{
    // Index 3 of a stored point is read as the rate of rise and index 4 as power. The second row
    // has null BT and is dropped, and the third stops after four cells.
    const Json stored = Json(R"([[0, 200, 230, null, 70, null, 60, null], [1, null, 230], [2, 199, 231, 8.5]])");
    const auto points = points_from_stored(stored);
    ASSERT_EQ(points.size(), 2u);
    // A null rate of rise reads as NaN rather than as absent, unlike the optional channels.
    EXPECT_TRUE(std::isnan(points[0].ror));
    EXPECT_EQ(points[0].power, 70);
    EXPECT_FALSE(points[0].airflow.has_value());
    EXPECT_EQ(points[1].ror, 8.5);
    // A control event row whose second cell is text is dropped.
    EXPECT_EQ(control_events_from_stored(Json("[[0, 3, 70], [1, \"x\", 2]]")).size(), 1u);
}

TEST(HistoryRecords, ListCellsFollowTheirColumn)
{
    // One session that hits each column's edge: a start time that is no date, a 0 g charge and a
    // roasting time of 119.6 s.
    RoastSession s;
    s.startTime = QStringLiteral("not a date");
    s.chargeWeight = 0;
    s.dropWeight = 860;
    s.weightLoss = 14.04;
    s.roastingTime = 119.6;
    s.roasterModel = QStringLiteral("R-5");
    const QLocale c = QLocale::c();
    struct Case
    {
        const char *column;
        QString expected;
    } cases[] = {
        {"name", QStringLiteral("not a date")},  // no name: the start time, shown as stored when it is no date
        {"duration", QStringLiteral("02:00")},
        {"startWeight", QString()},  // 0 g is no weight
        {"endWeight", QStringLiteral("860g")},
        {"weightLoss", QString()},
        {"weightLossRate", QStringLiteral("14.0%")},
        {"roasterModel", QStringLiteral("R-5")},
        {"syncTime", QString()},
    };
    // Each cell is formatted with the C locale. So 119.6 s rounds to 02:00, 860 g prints as 860g
    // and a 14.04 % loss as 14.0%. The weightLoss column stays blank although the percentage is
    // set.
    for (const auto &c_ : cases)
        EXPECT_EQ(batch_cell(s, QString::fromLatin1(c_.column), c), c_.expected) << c_.column;
}

TEST(HistoryRecords, VisibleColumnsDropUnknownKeysAndKeepDisplayOrder)
{
    // Unknown keys are dropped, and the result follows the display order, not the order given.
    EXPECT_EQ(visible_batch_columns(QStringList{QStringLiteral("nonsense"), QStringLiteral("name")}),
              QStringList{QStringLiteral("name")});
    EXPECT_EQ(visible_batch_columns(QStringList{QStringLiteral("syncTime"), QStringLiteral("name")}),
              (QStringList{QStringLiteral("name"), QStringLiteral("syncTime")}));
    // No stored choice means all eight columns, while an explicit empty choice stays empty.
    EXPECT_EQ(visible_batch_columns(std::nullopt).size(), 8);
    EXPECT_TRUE(visible_batch_columns(QStringList{}).isEmpty());
}

TEST(HistoryRecords, SearchLooksInNamesCaseBlindAndInTheStartTimeAsTyped)
{
    // A session reachable through its name, its start time and its roaster name.
    RoastSession s;
    s.name = QStringLiteral("Ethiopia Guji");
    s.startTime = QStringLiteral("2025-03-01T09:30:00Z");
    s.roasterName = QStringLiteral("Probat");
    struct Case
    {
        const char *search;
        bool matches;
    } cases[] = {{"ethiopia", true}, {"ETHIOPIA", true}, {"2025-03", true}, {"T09", true},
                 {"t09", false},     {"probat", true},   {"kenya", false},  {"", true}};
    // Names and the roaster name match ignoring case, but the start time only as typed, so "T09"
    // matches and "t09" does not. An empty search matches every batch.
    for (const auto &c : cases)
        EXPECT_EQ(batch_matches(s, QString::fromLatin1(c.search)), c.matches) << c.search;
}

// A stored batch with weights and with a linked product, profile and bean, whose names a save must
// keep when no list holds them.
class BatchSave : public ::testing::Test
{
protected:
    BatchSave()
    {
        stored.id = QStringLiteral("b1");
        stored.chargeWeight = 1000;
        stored.dropWeight = 860;
        stored.productId = QStringLiteral("p-7");
        stored.productName = QStringLiteral("House Blend");
        stored.profileId = QStringLiteral("prof-1");
        stored.profileName = QStringLiteral("Light City");
        stored.beanId = QStringLiteral("bean-9");
        stored.beanName = QStringLiteral("Kochere (lot since used up)");
    }

    BatchUpdate save(const BatchForm &form, WeightUnit w = WeightUnit::kilograms, TemperatureUnit t = TemperatureUnit::celsius,
                     BatchChoices choices = {})
    {
        // A fixed timestamp makes the written values the same on every run. choices defaults to
        // empty lists.
        return batch_update(stored, form, w, t, choices, QStringLiteral("2026-03-01T08:30:00.000Z"));
    }

    RoastSession stored;
};

TEST_F(BatchSave, WeightsAreEnteredInTheDisplayUnitAndStoredInGrams)
{
    // form_of shows stored grams in the display unit without trailing zeros: 1000 g is "1" kg and
    // 860 g is "0.86".
    BatchForm form = form_of(stored, WeightUnit::kilograms, TemperatureUnit::celsius);
    EXPECT_EQ(form.startWeight, QStringLiteral("1"));
    EXPECT_EQ(form.endWeight, QStringLiteral("0.86"));
    form.startWeight = QStringLiteral("1.2");
    form.endWeight = QStringLiteral("1.0");
    // 1.2 kg and 1.0 kg store 1200 g and 1000 g. The loss is 200 g, and 200 / 1200 = 16.67 % is
    // stored rounded to 16.7.
    const auto update = save(form);
    EXPECT_EQ(update.session.chargeWeight, 1200);
    EXPECT_EQ(update.session.dropWeight, 1000);
    EXPECT_EQ(update.session.weightLossAmount, 200);
    EXPECT_EQ(update.session.weightLoss, 16.7);
    // The update carries 15 bound values, with the id at index 12.
    EXPECT_EQ(update.params.size(), 15u);
    EXPECT_EQ(update.params[12], "b1");

    form.startWeight = QStringLiteral("2.2");
    form.endWeight = QStringLiteral("2");
    // In pounds, 2.2 lb × 453.59 g ≈ 997.9 g and 2 lb ≈ 907.2 g.
    const auto pounds = save(form, WeightUnit::pounds);
    EXPECT_NEAR(pounds.session.chargeWeight, 997.9, 0.1);
    EXPECT_NEAR(*pounds.session.dropWeight, 907.2, 0.1);
}

TEST_F(BatchSave, AClearedEndWeightStoresNoWeightAndNoLoss)
{
    BatchForm form = form_of(stored, WeightUnit::kilograms, TemperatureUnit::celsius);
    form.endWeight.clear();
    const auto update = save(form);
    // With no end weight, index 2 and indices 5 and 6 are null; by the test's name these hold the
    // end weight and the loss figures.
    EXPECT_TRUE(update.params[2].is_null());
    EXPECT_TRUE(update.params[5].is_null());
    EXPECT_TRUE(update.params[6].is_null());
}

TEST_F(BatchSave, AmbientTemperatureIsEnteredInTheDisplayUnitAndAnythingButANumberStoresNull)
{
    BatchForm form = form_of(stored, WeightUnit::kilograms, TemperatureUnit::fahrenheit);
    form.ambientTemp = QStringLiteral("68.0");
    // 68.0 °F is (68 − 32) × 5 / 9 = 20 °C, stored at index 3 in Celsius.
    EXPECT_NEAR(save(form, WeightUnit::kilograms, TemperatureUnit::fahrenheit).params[3].get<double>(), 20, 1e-9);
    // Empty text, words, and the non-finite spellings nan and inf all store null.
    for (const char *text : {"", "warm", "nan", "inf"}) {
        form.ambientTemp = QString::fromLatin1(text);
        const auto update = save(form, WeightUnit::kilograms, TemperatureUnit::fahrenheit);
        EXPECT_TRUE(update.params[3].is_null()) << text;
        EXPECT_FALSE(update.session.ambientTemp.has_value()) << text;
    }
}

TEST_F(BatchSave, AUnitChangeConvertsWhatWasTypedAndKeepsEverythingElse)
{
    stored.ambientTemp = 20;
    BatchForm entered = form_of(stored, WeightUnit::kilograms, TemperatureUnit::celsius);
    entered.startWeight = QStringLiteral("1,2");  // typed, with a decimal comma
    entered.notes = QStringLiteral("sweet");
    entered.name = QStringLiteral("Renamed");

    // Moving the form from kg and °C to lb and °F converts the typed "1,2" kg, that is 1200 g,
    // into pounds. The untouched end weight and ambient temperature match a fresh form_of in the
    // new units, and text fields pass through unchanged.
    const BatchForm pounds = form_in_units(entered, stored, WeightUnit::kilograms, TemperatureUnit::celsius,
                                           WeightUnit::pounds, TemperatureUnit::fahrenheit);
    const BatchForm stored_in_pounds = form_of(stored, WeightUnit::pounds, TemperatureUnit::fahrenheit);
    EXPECT_NEAR(parse_number(pounds.startWeight).value_or(0), 1200 / grams_per_pound, 1e-9);
    EXPECT_EQ(pounds.endWeight, stored_in_pounds.endWeight);       // untouched: the stored value, re-expressed
    EXPECT_EQ(pounds.ambientTemp, stored_in_pounds.ambientTemp);   // "68.0"
    EXPECT_EQ(pounds.notes, QStringLiteral("sweet"));
    EXPECT_EQ(pounds.name, QStringLiteral("Renamed"));
    EXPECT_EQ(pounds.productId, entered.productId);

    // Back again: the typed weight is what was typed, and what is not a number stays as it is.
    BatchForm odd = pounds;
    odd.ambientTemp = QStringLiteral("warm");
    const BatchForm back = form_in_units(odd, stored, WeightUnit::pounds, TemperatureUnit::fahrenheit,
                                         WeightUnit::kilograms, TemperatureUnit::celsius);
    // Converting back prints the typed weight as "1.2" with a point, not the comma it was typed
    // with, and leaves the unparsable ambient text alone. Saving the result still gives 1200 g.
    EXPECT_EQ(back.startWeight, QStringLiteral("1.2"));
    EXPECT_EQ(back.endWeight, QStringLiteral("0.86"));
    EXPECT_EQ(back.ambientTemp, QStringLiteral("warm"));
    EXPECT_EQ(save(back).session.chargeWeight, 1200);
}

TEST_F(BatchSave, AnUnchangedProductProfileAndBeanKeepTheirStoredNamesWhenTheListsDoNotHoldThem)
{
    // Offline (no catalogue) and with the profile deleted: only the notes change.
    BatchForm form = form_of(stored, WeightUnit::kilograms, TemperatureUnit::celsius);
    form.notes = QStringLiteral("sweet, a bit flat");
    // With empty choice lists, the stored ids and names at indices 7 to 10, 13 and 14 are written
    // back unchanged.
    const auto kept = save(form);
    EXPECT_EQ(kept.params[7], "p-7");
    EXPECT_EQ(kept.params[8], "House Blend");
    EXPECT_EQ(kept.params[9], "prof-1");
    EXPECT_EQ(kept.params[10], "Light City");
    EXPECT_EQ(kept.params[13], "bean-9");
    EXPECT_EQ(kept.params[14], "Kochere (lot since used up)");

    // A newly chosen entry takes its name from the list; "-" unlinks.
    form.profileId = QStringLiteral("prof-2");
    // A reset product id writes null for both the product id and its name.
    form.productId.reset();
    form.beanId = QStringLiteral("bean-2");
    // Each list entry is an id, a name and a third member left empty.
    const auto changed = save(form, WeightUnit::kilograms, TemperatureUnit::celsius,
                              {.products = {},
                               .profiles = {{QStringLiteral("prof-2"), QStringLiteral("Dark Espresso"), {}}},
                               .beans = {{QStringLiteral("bean-2"), QStringLiteral("Huila"), {}}}});
    EXPECT_EQ(changed.params[10], "Dark Espresso");
    EXPECT_TRUE(changed.params[7].is_null());
    EXPECT_TRUE(changed.params[8].is_null());
    EXPECT_EQ(changed.params[13], "bean-2");
    EXPECT_EQ(changed.params[14], "Huila");
    // An empty bean id is written as an empty id with a null name, unlike the reset product, whose
    // id is null.
    form.beanId.clear();
    const auto none = save(form);
    EXPECT_EQ(none.params[13], "");
    EXPECT_TRUE(none.params[14].is_null());
}

TEST(HistoryRecords, TheDataTableShowsEveryThirtiethPointAndTheLast)
{
    // Every 30th index from 0 plus the last. 95 points give 0, 30, 60, 90 and 94. With 31 points
    // the last index is 30, which appears once. No points give none.
    EXPECT_EQ(batch_panels::thinned_indices(95), (std::vector<std::size_t>{0, 30, 60, 90, 94}));
    EXPECT_EQ(batch_panels::thinned_indices(31), (std::vector<std::size_t>{0, 30}));
    EXPECT_TRUE(batch_panels::thinned_indices(0).empty());
    // Three filled stars out of five.
    EXPECT_EQ(batch_panels::rating_stars(3), QStringLiteral("★★★☆☆"));
}

TEST(HistoryRecords, ExportNamesStayInTheFolderAndNeverOverwrite)
{
    // Slashes, dots, colons and double quotes are removed, while letters, digits and spaces stay.
    EXPECT_EQ(safe_file_stem(QStringLiteral("../../etc/passwd")), QStringLiteral("etcpasswd"));
    EXPECT_EQ(safe_file_stem(QStringLiteral("Kenya AA: lot 3/4 \"best\"")), QStringLiteral("Kenya AA lot 34 best"));
    RoastSession unnamed;
    unnamed.id = QStringLiteral("0123456789abcdef");
    unnamed.startTime = QStringLiteral("2025-03-01T09:30:00Z");
    // An unnamed batch is called by the first eight characters of its id and its start time as
    // date and HHMM.
    EXPECT_EQ(export_stem(unnamed), QStringLiteral("Batch 01234567 2025-03-01 0930"));

    quelvane::test::TempDir dir;
    const QDir folder(QString::fromStdString(dir.path().string()));
    QFile existing(folder.filePath(QStringLiteral("Guji.csv")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // With Guji.csv present the stem gets _2. A stem already named in the third argument moves on
    // to _3. A free stem stays as it is.
    EXPECT_EQ(unique_stem(folder, QStringLiteral("Guji"), {}), QStringLiteral("Guji_2"));
    EXPECT_EQ(unique_stem(folder, QStringLiteral("Guji"), {QStringLiteral("Guji_2")}), QStringLiteral("Guji_3"));
    EXPECT_EQ(unique_stem(folder, QStringLiteral("Sidamo"), {}), QStringLiteral("Sidamo"));
}

// Each figure skips only the batches that lack it; the chart runs in roast order by time, not by text.
TEST(HistoryRecords, TheProductionSummaryCountsEachFigureOverTheMatchedBatchesThatHaveIt)
{
    // Builds a session with the figures the summary reads; each one is created at 23:00 UTC unless
    // changed below.
    const auto batch = [](const char *id, const char *start, double charge, std::optional<double> drop,
                          std::optional<double> loss, std::optional<double> ratio, std::optional<double> time,
                          std::optional<double> drop_temp) {
        RoastSession s;
        s.id = QString::fromLatin1(id);
        s.startTime = QString::fromLatin1(start);
        s.createdAt = QStringLiteral("2025-03-01T23:00:00Z");
        s.chargeWeight = charge;
        s.dropWeight = drop;
        s.weightLoss = loss;
        s.developmentRatio = ratio;
        s.roastingTime = time;
        s.dropTemp = drop_temp;
        return s;
    };
    constexpr auto none = std::nullopt;
    QList<RoastSession> sessions{
        batch("a", "2025-03-01T11:00:00Z", 5000, 4300, 14, 20, 600, 210),
        batch("b", "2025-03-01T09:00:00Z", 5000, none, none, 22, none, 205),
        batch("c", "", 0, 900, 10, none, 540, none),  // no start: its creation time places it
        batch("not matched", "2025-03-01T08:00:00Z", 90000, 80000, 50, 50, 900, 250),
        // 08:30 UTC: first, though its text sorts after "…T10:00"; an unreadable loss counts as none.
        batch("e", "2025-03-01T10:30:00+02:00", 1000, 850, std::nan(""), 24, 630, 212),
        batch("f", "no date", 1000, none, none, none, 610, none),  // no readable time: last
    };
    // c has no start time, so its creation time, in SQLite's space-separated form, places it at
    // 10:00.
    sessions[2].createdAt = QStringLiteral("2025-03-01 10:00:00");  // SQLite's own form
    // f has neither a readable start time nor a creation time, so it sorts last.
    sessions[5].createdAt = QString();

    // Index 3 is left out, so its large figures must not appear in any total.
    const std::vector<int> matched{2, 0, 5, 4, 1};  // as the list happens to show them
    const ProductionSummary summary = production_summary(sessions, matched);
    // Over a, b, c, e and f: green 5000 + 5000 + 1000 + 1000 = 12000 g from four batches, with c's
    // 0 g left out. Roasted 4300 + 900 + 850 = 6050 g from three. Loss (14 + 10) / 2 = 12, with
    // e's NaN skipped. Ratio (20 + 22 + 24) / 3 = 22.
    EXPECT_EQ(summary.batches, 5);
    EXPECT_DOUBLE_EQ(summary.greenGrams, 12000);  // 0 g is no weight
    EXPECT_EQ(summary.greenBatches, 4);
    EXPECT_DOUBLE_EQ(summary.roastedGrams, 6050);
    EXPECT_EQ(summary.roastedBatches, 3);
    EXPECT_EQ(summary.weightLoss, (ProductionMean{12.0, 2}));
    EXPECT_EQ(summary.developmentRatio, (ProductionMean{22.0, 3}));
    // The series runs e (08:30 UTC), b (09:00), c (10:00 by creation), a (11:00), then f.
    QStringList order;
    for (const ProductionBatch &b : summary.series)
        order.append(b.id);
    EXPECT_EQ(order, (QStringList{QStringLiteral("e"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a"),
                                  QStringLiteral("f")}));
    ASSERT_EQ(summary.series.size(), 5u);
    // Series entries keep each batch's missing figures missing: b has no roasting time and c no
    // drop temperature.
    EXPECT_EQ(summary.series[1].roastingTime, std::nullopt);
    EXPECT_EQ(summary.series[1].dropTemp, 205);
    EXPECT_EQ(summary.series[2].roastingTime, 540);
    EXPECT_EQ(summary.series[2].dropTemp, std::nullopt);

    // No matched batches give zero counts, no means and an empty series.
    const ProductionSummary empty = production_summary(sessions, {});
    EXPECT_EQ(empty.batches, 0);
    EXPECT_EQ(empty.greenBatches, 0);
    EXPECT_EQ(empty.weightLoss.value, std::nullopt);
    EXPECT_EQ(empty.developmentRatio.value, std::nullopt);
    EXPECT_TRUE(empty.series.empty());
}

}  // namespace
}  // namespace quelvane::ui
