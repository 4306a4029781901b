// BatchStore and ListPreferencesStore over a real database file and real local storage.
#include "support/history_fixture.h"

#include "data/batch_edit.h"
#include "services/local_storage.h"
#include "stores/batch_store.h"
#include "stores/list_preferences_store.h"
#include "support/await.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::BatchRow;
using test::wait;

// Each test gets its own BatchStore on the fixture's client, so the store reads the same database
// file that add_batch, exec and select write and query.
class HistoryStore : public test::HistoryFixture
{
protected:
    BatchStore store{&client};
};

// This test checks two things: the raw list query carries no curve or product columns, and the
// store's list puts the newest batch first with its timestamps normalized.
TEST_F(HistoryStore, TheListReadsTheListedColumnsWithoutCurvesOrProductsNewestFirst)
{
    add_batch({.id = "old", .name = "Kenya AA", .created_at = "2025-02-01 08:00:00"});
    add_batch({.id = "new", .name = "Ethiopia Guji", .created_at = "2025-03-01T09:30:00+09:00"});
    // Giving "new" a product shows that the product columns exist on the row, and that the list
    // query still leaves them out.
    exec("UPDATE roast_sessions SET product_id = 'p-1', product_name = 'House' WHERE id = 'new'");
    // The test builds the query text from batch_list_sql and batch_list_order, the same two pieces
    // the store joins for its list; every returned row has the same columns, so rows[0] is enough
    // to check.
    const Json rows = select(std::string(batch_list_sql) + batch_list_order);
    ASSERT_EQ(rows.size(), 2u);
    for (const char *column : {"data_points_json", "control_events_json", "product_id", "product_name"})
        EXPECT_FALSE(rows[0].contains(column)) << column;

    wait(store.loadSessions());
    ASSERT_EQ(store.sessions().size(), 2);
    EXPECT_EQ(store.sessions()[0].id, QStringLiteral("new"));
    // The stored "2025-02-01 08:00:00" reads back as "2025-02-01T08:00:00Z": the space becomes a T
    // and a time with no zone is marked as UTC.
    EXPECT_EQ(store.sessions()[1].createdAt, QStringLiteral("2025-02-01T08:00:00Z"));
    // A timestamp that already has an offset comes back unchanged, with +09:00 kept rather than
    // converted.
    EXPECT_EQ(store.sessions()[0].createdAt, QStringLiteral("2025-03-01T09:30:00+09:00"));
    // "Guji G1" is neither name given to add_batch, so the list read fills the bean name from data
    // other than the batch's own name.
    EXPECT_EQ(store.sessions()[0].beanName, QStringLiteral("Guji G1"));
    // Once the awaited load finishes, the loading flag is clear again.
    EXPECT_FALSE(store.isLoading());
}

TEST_F(HistoryStore, TheListIsReadFromItsIndexAloneAlreadyInOrder)
{
    // Reading the table itself would touch a page per batch (each row carries its curve); a sort
    // would hold the whole list once more.
    std::string plan;
    // EXPLAIN QUERY PLAN returns one row per plan step; joining their detail texts lets the
    // failure message show the whole plan.
    for (const Json &step : select("EXPLAIN QUERY PLAN " + std::string(batch_list_sql) + batch_list_order))
        plan += step["detail"].get<std::string>() + "\n";
    // SQLite's plan names a covering index when it reads no table pages at all; a "TEMP B-TREE"
    // step would be an extra sort for the ORDER BY.
    EXPECT_NE(plan.find("USING COVERING INDEX idx_sessions_list"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

// loadSession on one id merges that batch into a list that is already loaded: a new id goes to the
// top, a known id is refreshed in place, and an unknown id changes nothing.
TEST_F(HistoryStore, ABatchSavedMeanwhileJoinsTheTopOfTheListOnce)
{
    add_batch({.id = "old", .name = "Kenya AA", .created_at = "2025-02-01 08:00:00"});
    wait(store.loadSessions());
    add_batch({.id = "new", .name = "Ethiopia Guji", .created_at = "2025-03-01 08:00:00"});
    // "new" was added after the list load, so only this single-id read can bring it in.
    wait(store.loadSession(QStringLiteral("new")));
    wait(store.loadSession(QStringLiteral("new")));  // saved again: refreshed, not repeated
    ASSERT_EQ(store.sessions().size(), 2);
    EXPECT_EQ(store.sessions()[0].id, QStringLiteral("new"));
    EXPECT_EQ(store.sessions()[0].beanName, QStringLiteral("Guji G1"));
    // "missing" names no row, so the list keeps its two entries.
    wait(store.loadSession(QStringLiteral("missing")));
    EXPECT_EQ(store.sessions().size(), 2);
}

// A session that has a row in recording_journals stays out of both the full list load and a
// single-id reload.
TEST_F(HistoryStore, ARecordingStillUnderWayIsNotABatchYet)
{
    add_batch({.id = "saved", .name = "Kenya AA", .created_at = "2025-02-01 08:00:00"});
    add_batch({.id = "recording", .name = "Running", .created_at = "2025-03-01 08:00:00"});
    // Only this journal row sets "recording" apart; its roast_sessions row was written by
    // add_batch just like "saved".
    exec("INSERT INTO recording_journals (session_id, updated_at) VALUES ('recording', '2025-03-01T08:00:00Z')");
    wait(store.loadSessions());
    ASSERT_EQ(store.sessions().size(), 1);
    EXPECT_EQ(store.sessions()[0].id, QStringLiteral("saved"));
    wait(store.loadSession(QStringLiteral("recording")));
    EXPECT_EQ(store.sessions().size(), 1) << "a single reload does not bring it in either";
}

// The detail read fills in what the list read leaves out: the curve, the control events, the
// events, the phases and the product fields.
TEST_F(HistoryStore, TheDetailReadsEventsPhasesCurveAndTheProduct)
{
    add_batch({.id = "b1", .name = "Guji"});
    exec("UPDATE roast_sessions SET product_id = 'p-1', product_name = 'House' WHERE id = 'b1'");
    wait(store.loadSessions());
    // The batch is selected before the detail load, because the detail's product name is then
    // checked on selectedSession.
    store.selectSession(store.sessions().front());
    wait(store.loadSessionDetail(QStringLiteral("b1")));
    // Each fixture batch carries 600 points, 2 control events, 4 events and 3 phases; the event at
    // index 1 is the automatic "tp" one.
    EXPECT_EQ(store.sessionDataPoints().size(), 600u);
    EXPECT_EQ(store.sessionControlEvents().size(), 2u);
    ASSERT_EQ(store.sessionEvents().size(), 4);
    EXPECT_EQ(store.sessionEvents()[1].eventType, QStringLiteral("tp"));
    EXPECT_TRUE(store.sessionEvents()[1].automatic);
    EXPECT_EQ(store.sessionPhases().size(), 3);
    EXPECT_EQ(store.selectedSession()->productName, QStringLiteral("House"));
}

// A soft delete only stamps deleted_at. The store drops the batch from its list and clears the
// selection when that batch was the selected one.
TEST_F(HistoryStore, ASoftDeleteHidesTheBatchAndKeepsItsRowEventsAndPhases)
{
    add_batch({.id = "b1", .name = "Guji"});
    add_batch({.id = "b2", .name = "Kenya"});
    wait(store.loadSessions());
    store.selectSession(store.find(QStringLiteral("b1")));
    ASSERT_TRUE(wait(store.softDelete(QStringLiteral("b1"))).ok());
    EXPECT_FALSE(store.selectedSession().has_value());
    EXPECT_EQ(store.sessions().size(), 1);
    // Reloading shows that the database query itself skips deleted rows, and not only the
    // in-memory removal.
    wait(store.loadSessions());
    EXPECT_EQ(store.sessions().size(), 1);
    EXPECT_EQ(select("SELECT deleted_at FROM roast_sessions WHERE id = 'b1' AND deleted_at IS NOT NULL").size(), 1u);
    // The 4 events and 3 phases that add_batch wrote are still there after the delete.
    EXPECT_EQ(select("SELECT id FROM roast_events WHERE session_id = 'b1'").size(), 4u);
    EXPECT_EQ(select("SELECT id FROM roast_phases WHERE session_id = 'b1'").size(), 3u);
}

// softDeleteAll returns only the ids whose update failed, and it still applies the rest.
TEST_F(HistoryStore, DeletingSeveralReportsTheOnesThatFailed)
{
    for (const char *id : {"b1", "b2", "b3"})
        add_batch({.id = id, .name = id});
    // A batch the database refuses to change (a real failure, not a simulated one).
    exec("CREATE TRIGGER keep_b2 BEFORE UPDATE ON roast_sessions WHEN OLD.id = 'b2' "
         "BEGIN SELECT RAISE(ABORT, 'b2 is locked'); END");
    wait(store.loadSessions());
    const QStringList failed = wait(store.softDeleteAll({QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}));
    // b1 and b3 went through, so b2 is the only id reported.
    EXPECT_EQ(failed, QStringList{QStringLiteral("b2")});
    // After the reload only b2 is left, since b1 and b3 now carry deleted_at.
    wait(store.loadSessions());
    ASSERT_EQ(store.sessions().size(), 1);
    EXPECT_EQ(store.sessions().front().id, QStringLiteral("b2"));
    // An id that names no batch changes nothing, and says so.
    EXPECT_FALSE(wait(store.softDelete(QStringLiteral("missing"))).ok());
}

// form_of turns the selected batch into form text in the chosen units. batch_update turns the
// edited form back into an update stamped with the given time, and saveSession writes it.
TEST_F(HistoryStore, ASaveWritesTheEditedFieldsAndKeepsTheStoredNames)
{
    add_batch({.id = "b1", .name = "Guji"});
    // The product and profile names are stored directly here; the save has to leave these stored
    // names as they are.
    exec("UPDATE roast_sessions SET product_id = 'p-1', product_name = 'House', profile_id = 'gone', "
         "profile_name = 'Light City' WHERE id = 'b1'");
    wait(store.loadSessions());
    store.selectSession(store.sessions().front());
    wait(store.loadSessionDetail(QStringLiteral("b1")));
    // Kilograms and celsius are used both ways, so "21.5" goes back as 21.5 with no unit
    // conversion.
    BatchForm form = form_of(*store.selectedSession(), WeightUnit::kilograms, TemperatureUnit::celsius);
    form.notes = QStringLiteral("sweet");
    form.ambientTemp = QStringLiteral("21.5");
    auto saved = wait(store.saveSession(batch_update(*store.selectedSession(), form, WeightUnit::kilograms,
                                                     TemperatureUnit::celsius, {}, QStringLiteral("2026-03-01T08:30:00.000Z"))));
    ASSERT_TRUE(saved.ok());
    const Json row = select("SELECT notes, ambient_temp, product_name, profile_name, updated_at FROM roast_sessions")[0];
    EXPECT_EQ(row["notes"], "sweet");
    // The ambient text "21.5" is stored as the number 21.5.
    EXPECT_EQ(row["ambient_temp"], 21.5);
    EXPECT_EQ(row["product_name"], "House");
    EXPECT_EQ(row["profile_name"], "Light City");
    // updated_at holds exactly the timestamp passed to batch_update.
    EXPECT_EQ(row["updated_at"], "2026-03-01T08:30:00.000Z");
    // A save updates both the list entry and the selected session, with no reload needed.
    EXPECT_EQ(store.sessions().front().notes, QStringLiteral("sweet"));
    EXPECT_EQ(store.selectedSession()->ambientTemp, 21.5);
}

// Each ListPreferencesStore setter writes to LocalStorage straight away, and a new store on the
// same storage reads the values back.
TEST(ListPreferences, ChoicesAreWrittenAtOnceAndSurviveARestart)
{
    // A fresh temporary directory holds no stored record, so the first store shows the defaults.
    quelvane::test::TempDir dir;
    LocalStorage storage(QString::fromStdString(dir.path().string()));
    {
        ListPreferencesStore prefs(storage);
        EXPECT_EQ(prefs.preferences().batchList.pageSize, 25);
        // By default the column choice is unset (nullopt), which is not the same as an empty list.
        EXPECT_FALSE(prefs.preferences().batchList.visibleColumns.has_value());
        EXPECT_EQ(prefs.preferences().gaugePanelOrder.front(), QStringLiteral("roastTimer"));
        // An empty column list is a real choice; it comes back as an empty list, not as unset.
        prefs.setBatchColumns(QStringList{});
        prefs.setBatchPageSize(50);
        prefs.setTriggerPageSize(10);
    }
    // The first store was destroyed when its scope closed; what it set is still read back because
    // each setter had already written.
    ListPreferencesStore again(storage);
    EXPECT_EQ(again.preferences().batchList.visibleColumns, QStringList{});
    EXPECT_EQ(again.preferences().batchList.pageSize, 50);
    EXPECT_EQ(again.preferences().triggerList.pageSize, 10);
    // The profile list was never touched, so it keeps the default of 25.
    EXPECT_EQ(again.preferences().profileList.pageSize, 25);

    // A damaged record falls back member by member.
    storage.set(ListPreferencesStore::storage_key, Json{{"batchList", {{"pageSize", "many"}, {"visibleColumns", {"name"}}}}});
    ListPreferencesStore damaged(storage);
    // The bad pageSize falls back to 25, while the valid column list next to it is kept.
    EXPECT_EQ(damaged.preferences().batchList.pageSize, 25);
    EXPECT_EQ(damaged.preferences().batchList.visibleColumns, QStringList{QStringLiteral("name")});
}

}  // namespace
}  // namespace quelvane::ui
