/*
 * Exercises the recording commands through a real command registry on a temporary database,
 * checking the stored rows rather than only the replies. A test fixture registers the session and
 * recording commands with a controllable clock, so each test starts a session, advances the clock
 * and then saves, journals, stops, recovers or discards it. Helpers read the session row and its
 * event and phase rows back, so tests can compare whole batches. A second back end on the same
 * data directory stands in for another process, to check that a recording it still writes is
 * guarded while that process lives.
 */
#include "db_fixture.h"

#include "db/recording_commands.h"
#include "db/session_commands.h"
#include "lib/command_registry.h"
#include "lib/thread_pool.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace quelvane {
namespace {

using namespace std::chrono;

constexpr std::int64_t march_first_10h = 1709287200;  // 2024-03-01T10:00:00Z

// Builds one event in the shape that session_save and the journal appends take; the automatic flag
// is read back from roast_events as 1 or 0.
Json event(const char *type, double time, double bt, double et, bool automatic = false)
{
    return {{"type", type}, {"time", time}, {"bt", bt}, {"et", et}, {"auto", automatic}};
}

/// One point a second from `from` to `to`, BT rising a degree a second from 150.
Json points(int from, int to)
{
    // Each point has eight fields: the time, BT at 150 + t, ET at 200 + t, then fixed values, so
    // points(0, 600) yields 601 points and the one at t = 500 reads BT 650, ET 700.
    Json list = Json::array();
    for (int t = from; t <= to; ++t)
        list.push_back({t, 150 + t, 200 + t, 9.5, 60, 40, nullptr, 3});
    return list;
}

class RecordingCommands : public ::testing::Test
{
protected:
    // All members are built before this body runs, so the clock lambda may read m_seconds and
    // m_ticks through this even though they are declared after the registry.
    RecordingCommands()
    {
        // Each reading a millisecond apart within the second: distinct session ids, the same time stamps.
        auto clock = [this] { return system_clock::time_point(seconds(m_seconds.load()) + milliseconds(++m_ticks % 1000)); };
        register_session_commands(m_registry, m_db, clock);
        register_recording_commands(m_registry, m_db, clock);
        // Seeds roaster r1, which start() names; its model shows up in the name a recovered batch
        // is given.
        test::execute(*m_db, "INSERT INTO roasters (id, name, manufacturer, model, capacity) "
                             "VALUES ('r1', 'Shop', 'Acme', 'R-5', 5)");
    }

    CallOutcome call(const std::string &name, Json arguments) { return m_registry.call_here(name, arguments); }

    // Records a test failure on an error but still returns, with a null Json, so the rest of the
    // test keeps running and reports its own mismatches.
    Json must(const std::string &name, Json arguments)
    {
        auto outcome = call(name, std::move(arguments));
        EXPECT_TRUE(outcome.ok()) << name << ": " << outcome.error().text;
        return outcome.ok() ? outcome.value() : Json();
    }

    // Starts a session on roaster r1 with no bean and returns the new id; a charge weight of 0
    // leaves the weight to be supplied at save time.
    std::string start(double charge_weight = 1000)
    {
        return must("session_start", {{"request",
                                       {{"beanId", ""},
                                        {"roasterId", "r1"},
                                        {"chargeTemp", 0},
                                        {"chargeWeight", charge_weight}}}})["sessionId"];
    }

    // Returns null Json when no row matches, which the discard tests use to see that a row is
    // gone.
    Json row(const std::string &id)
    {
        const auto rows = test::select(*m_db, "SELECT * FROM roast_sessions WHERE id = '" + id + "'");
        return rows.empty() ? Json() : rows[0];
    }

    // Ordering by id returns the child rows in the order they were inserted, so whole arrays can
    // be compared.
    Json children(const std::string &id)
    {
        return {{"events", test::select(*m_db, "SELECT event_type, time, bt, et, auto FROM roast_events WHERE "
                                               "session_id = '" + id + "' ORDER BY id")},
                {"phases", test::select(*m_db, "SELECT phase, start_time, end_time, duration, percentage FROM "
                                               "roast_phases WHERE session_id = '" + id + "' ORDER BY id")}};
    }

    // Declaration order is initialisation order: the directory must exist before m_db opens in it,
    // and m_pool before m_registry, which is built on it.
    test::TempDir m_dir;
    std::shared_ptr<DbConnection> m_db = test::open_database(m_dir.path());
    ThreadPool m_pool{"test", 2};
    CommandRegistry m_registry{m_pool};
    // Tests add seconds here to move the injected clock forward; the fixture's sessions start at
    // this instant.
    std::atomic<std::int64_t> m_seconds{march_first_10h};
    std::atomic<std::int64_t> m_ticks{0};
};

/// Compares JSON without regard to member order (rows come back with their columns sorted).
nlohmann::json plain(const Json &value)
{
    return nlohmann::json::parse(value.dump());
}

// Charge at 30, dry end at 270, first crack at 480 and drop at 600 give roasting time 570 (600 −
// 30), development 120 (600 − 480) and phases of 240, 210 and 120 seconds.
const Json example_events = Json::array({event("charge", 30, 180, 220, true), event("dry_end", 270, 160, 230),
                                         event("fc_start", 480, 196, 240), event("drop", 600, 210, 250)});

TEST_F(RecordingCommands, TheExampleRoastIsStoredExactly)
{
    const auto id = start();
    // The save then happens 700 seconds after the start, which becomes the stored end time.
    m_seconds += 700;
    const auto saved = must("session_save", {{"request",
                                              {{"sessionId", id},
                                               {"points", points(0, 600)},
                                               {"events", example_events},
                                               {"dropWeight", 840},
                                               {"name", "Kenya AA"}}}});
    // 570 is drop minus charge (600 − 30); 160 is the charge weight minus the drop weight (1000 −
    // 840).
    EXPECT_EQ(saved["roastingTime"], 570);
    EXPECT_EQ(saved["weightLossAmount"], 160);

    const auto stored = row(id);
    EXPECT_EQ(stored["name"], "Kenya AA");
    EXPECT_EQ(stored["end_time"], "2024-03-01T10:11:40Z");
    // The charge and drop temperatures are the BT of the charge and drop events, not readings from
    // the curve.
    EXPECT_EQ(stored["charge_temp"], 180);
    EXPECT_EQ(stored["drop_temp"], 210);
    EXPECT_EQ(stored["charge_weight"], 1000);
    EXPECT_EQ(stored["drop_weight"], 840);
    EXPECT_EQ(stored["weight_loss_amount"], 160);
    // The loss in percent is 160 / 1000 × 100 = 16.
    EXPECT_EQ(stored["weight_loss"], 16);
    EXPECT_EQ(stored["roasting_time"], 570);
    EXPECT_EQ(stored["development_time"], 120);
    EXPECT_DOUBLE_EQ(stored["development_ratio"].get<double>(), 120.0 / 570 * 100);
    EXPECT_EQ(stored["dry_end_time"], 270);
    EXPECT_EQ(stored["dry_end_temp"], 160);
    EXPECT_EQ(stored["first_crack_time"], 480);
    EXPECT_EQ(stored["first_crack_temp"], 196);
    EXPECT_EQ(stored["recovered"], 0);
    // The first 34 characters cover the whole first point, [0,150,200,9.5,60,40,null,3], and the
    // start of the second, so the curve is stored as compact JSON arrays.
    EXPECT_EQ(stored["data_points_json"].get<std::string>().substr(0, 34), "[[0,150,200,9.5,60,40,null,3],[1,1");
    // No control events were sent, and they are stored as an empty JSON array rather than null.
    EXPECT_EQ(stored["control_events_json"], "[]");

    // Each phase runs from one event to the next and its percentage is its duration over the
    // roasting time, for example drying 240 / 570 × 100.
    EXPECT_EQ(plain(children(id)), plain(Json({{"events",
                                          {{{"event_type", "charge"}, {"time", 30}, {"bt", 180}, {"et", 220}, {"auto", 1}},
                                           {{"event_type", "dry_end"}, {"time", 270}, {"bt", 160}, {"et", 230}, {"auto", 0}},
                                           {{"event_type", "fc_start"}, {"time", 480}, {"bt", 196}, {"et", 240}, {"auto", 0}},
                                           {{"event_type", "drop"}, {"time", 600}, {"bt", 210}, {"et", 250}, {"auto", 0}}}},
                                         {"phases",
                                          {{{"phase", "drying"}, {"start_time", 30}, {"end_time", 270}, {"duration", 240},
                                            {"percentage", 240.0 / 570 * 100}},
                                           {{"phase", "maillard"}, {"start_time", 270}, {"end_time", 480}, {"duration", 210},
                                            {"percentage", 210.0 / 570 * 100}},
                                           {{"phase", "development"}, {"start_time", 480}, {"end_time", 600},
                                            {"duration", 120}, {"percentage", 120.0 / 570 * 100}}}}})));
}

TEST_F(RecordingCommands, SavingTwiceLeavesTheSameRows)
{
    const auto id = start();
    const Json request = {{"sessionId", id}, {"points", points(0, 600)}, {"events", example_events}, {"dropWeight", 840}};
    must("session_save", {{"request", request}});
    const auto first_row = row(id);
    const auto first_children = children(id);
    // The whole row and all child rows must match, so a repeated save replaces the events and
    // phases instead of adding to them and changes no column.
    must("session_save", {{"request", request}});
    EXPECT_EQ(row(id), first_row);
    EXPECT_EQ(children(id), first_children);
}

TEST_F(RecordingCommands, TheStartWeightTypedAtTheEndIsStoredWithTheLoss)
{
    const auto id = start(0);
    // The charge weight sent with the save overrides the 0 given at start.
    must("session_save", {{"request",
                           {{"sessionId", id}, {"points", points(0, 10)}, {"chargeWeight", 1200}, {"dropWeight", 1000}}}});
    const auto stored = row(id);
    EXPECT_EQ(stored["charge_weight"], 1200);
    // 200 = 1200 − 1000, and the percentage is taken over the later charge weight of 1200.
    EXPECT_EQ(stored["weight_loss_amount"], 200);
    EXPECT_DOUBLE_EQ(stored["weight_loss"].get<double>(), 200.0 / 1200 * 100);
}

TEST_F(RecordingCommands, TheBeanChosenAtTheEndIsStoredWithItsNameAsItReadsThen)
{
    test::execute(*m_db, "INSERT INTO beans (id, name, origin) VALUES ('b1', 'Yirgacheffe Kochere', 'Ethiopia'), ('b2', 'Huila', 'Colombia')");
    const auto id = start();
    // Each call sends the same points plus whatever bean field the case adds, then reads back the
    // bean id and bean name stored on the row.
    const auto save = [&](Json extra) {
        Json request = {{"sessionId", id}, {"points", points(0, 10)}};
        request.update(extra);
        must("session_save", {{"request", request}});
        const auto stored = row(id);
        return std::pair{stored["bean_id"], stored["bean_name"]};
    };
    EXPECT_EQ(save({{"beanId", "b1"}}), std::pair(Json("b1"), Json("Yirgacheffe Kochere")));
    EXPECT_EQ(save(Json::object()), std::pair(Json("b1"), Json("Yirgacheffe Kochere")));  // absent: kept
    // A bean gone from the table keeps the copy the batch already had, and a renamed one reads anew.
    test::execute(*m_db, "DELETE FROM beans WHERE id = 'b1'");
    // b1 is no longer in the beans table, yet the name already held on the row stays.
    EXPECT_EQ(save({{"beanId", "b1"}}), std::pair(Json("b1"), Json("Yirgacheffe Kochere")));
    EXPECT_EQ(save({{"beanId", "b2"}}), std::pair(Json("b2"), Json("Huila")));
    // An empty bean id clears the link and leaves no name.
    EXPECT_EQ(save({{"beanId", ""}}), std::pair(Json(""), Json(nullptr)));  // none
}

TEST_F(RecordingCommands, AFailedSaveLeavesNothingHalfWritten)
{
    const auto id = start();
    const auto before = row(id);
    // Makes every phase insert fail, after the events would already have been written.
    test::execute(*m_db, "CREATE TRIGGER full_disk BEFORE INSERT ON roast_phases BEGIN SELECT RAISE(ABORT, 'disk "
                         "full'); END");
    const auto outcome = call("session_save", {{"request", {{"sessionId", id}, {"points", points(0, 600)},
                                                            {"events", example_events}}}});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().text, "Database error: Saving the phases failed: disk full");
    // Neither the session row nor the events written before the phase failure remain, so the save
    // runs as one transaction that rolls back on any error.
    EXPECT_EQ(row(id), before);
    EXPECT_EQ(children(id), Json({{"events", Json::array()}, {"phases", Json::array()}}));
}

TEST_F(RecordingCommands, ARoastWithoutDropEndsAtItsLastPoint)
{
    const auto id = start();
    const auto saved = must("session_save", {{"request",
                                              {{"sessionId", id},
                                               {"points", points(0, 500)},
                                               {"events", {event("charge", 10, 160, 200), event("fc_start", 400, 196, 230)}}}}});
    // With no drop event a drop is added at the last point (t = 500), marked automatic and
    // carrying that point's BT 650 and ET 700.
    EXPECT_EQ(saved["events"].back(), event("drop", 500, 650, 700, true));
    // 490 = 500 − 10 from the added drop; development is 100 = 500 − 400.
    EXPECT_EQ(saved["roastingTime"], 490);
    EXPECT_EQ(saved["developmentTime"], 100);
    EXPECT_EQ(saved["dropTemp"], 650);

    // Without charge: no roasting time and no phases.
    const auto other = start();
    // Without a charge event there is nothing to measure from, so the roasting time is null and no
    // phase rows are written.
    const auto bare = must("session_save", {{"request", {{"sessionId", other}, {"points", points(0, 100)}}}});
    EXPECT_TRUE(bare["roastingTime"].is_null());
    EXPECT_EQ(bare["phases"], Json::array());
    EXPECT_EQ(children(other)["phases"], Json::array());
}

TEST_F(RecordingCommands, ADropBeforeFirstCrackStoresNoDevelopment)
{
    const auto id = start();
    // First crack at 450 falls after the drop at 400, so the roasting time is still 400 but no
    // development is stored.
    must("session_save", {{"request",
                           {{"sessionId", id},
                            {"points", points(0, 500)},
                            {"events", {event("charge", 0, 150, 200), event("drop", 400, 190, 230),
                                        event("fc_start", 450, 196, 240)}}}}});
    const auto stored = row(id);
    EXPECT_EQ(stored["roasting_time"], 400);
    EXPECT_TRUE(stored["development_time"].is_null());
    EXPECT_TRUE(stored["development_ratio"].is_null());
}

TEST_F(RecordingCommands, AReplayedLogIsSavedUnderItsOwnId)
{
    // A session id that has no row fails unless the request also carries the fields for a new
    // session.
    const Json request = {{"sessionId", "replay-1709287200000"}, {"points", points(0, 60)}};
    EXPECT_EQ(call("session_save", {{"request", request}}).error().text,
              "Database error: Session not found: replay-1709287200000");

    Json with_row = request;
    // The new row takes its start time and name from newSession and gets an empty roaster id.
    with_row["newSession"] = {{"startTime", "2024-03-01T09:00:00Z"}, {"name", "Replay of Kenya"}};
    must("session_save", {{"request", with_row}});
    const auto stored = row("replay-1709287200000");
    EXPECT_EQ(stored["name"], "Replay of Kenya");
    EXPECT_EQ(stored["start_time"], "2024-03-01T09:00:00Z");
    EXPECT_EQ(stored["roaster_id"], "");
}

TEST_F(RecordingCommands, ReadingsThatAreNotFiniteNeverReachTheStoredCurve)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto id = start();
    // Points with a non-finite or missing time, BT or ET are dropped (t = 1, 2 and the two-field t
    // = 4); at t = 3 the other non-finite values become null and the point is kept. The second
    // control event is dropped for its NaN value.
    must("session_save", {{"request",
                           {{"sessionId", id},
                            {"points", {{0, 150, 200, 1, 50, 40, 0, 1},
                                        {1, nan, 200, 1, 50, 40, 0, 1},
                                        {2, 152, inf, 1, 50, 40, 0, 1},
                                        {3, 153, 203, nan, inf, 40, -inf, 1},
                                        {4, 154}}},
                            {"controlEvents", {{1, 3, 60}, {2, 3, nan}}}}}});
    const auto stored = row(id);
    EXPECT_EQ(stored["data_points_json"], "[[0,150,200,1,50,40,0,1],[3,153,203,null,null,40,null,1]]");
    EXPECT_EQ(stored["control_events_json"], "[[1,3,60]]");
}

TEST_F(RecordingCommands, AJournaledRecordingIsRecoveredAsTheSameBatchAsANormalSave)
{
    const auto id = start();
    // Written in chunks as the roast goes, the events as a whole list whenever they change.
    must("session_journal_append", {{"request", {{"sessionId", id}, {"points", points(0, 299)},
                                                 {"events", {event("charge", 30, 180, 220, true)}}}}});
    // The second chunk is appended 300 seconds later and replaces the event list with all four
    // events.
    m_seconds += 300;
    must("session_journal_append", {{"request", {{"sessionId", id}, {"points", points(300, 600)},
                                                 {"controlEvents", {{310, 3, 70}}},
                                                 {"events", example_events}}}});
    m_seconds += 2;
    must("session_journal_append", {{"request", {{"sessionId", id}, {"points", points(601, 602)}}}});

    // The three chunks add up to 603 points (0 to 602) and lastTime is the time of the last point.
    EXPECT_EQ(must("recovery_list", Json::object()),
              Json::array({{{"sessionId", id}, {"startTime", "2024-03-01T10:00:00Z"}, {"points", 603}, {"lastTime", 602}}}));

    // Recovery runs 1302 seconds after the start.
    m_seconds += 1000;
    EXPECT_EQ(must("recovery_save", {{"sessionId", id}}), id);
    EXPECT_EQ(must("recovery_list", Json::object()), Json::array());
    auto recovered = row(id);
    const auto recovered_children = children(id);
    EXPECT_EQ(recovered["recovered"], 1);
    // The name joins the roaster model with a time to the minute, not the 1302 seconds at which
    // recovery ran.
    EXPECT_EQ(recovered["name"], "R-5 2024-03-01_10:05");
    // Recovery removes the journal chunks once their batch is stored.
    EXPECT_EQ(test::select(*m_db, "SELECT count(*) AS n FROM recording_journal_chunks")[0]["n"], 0);

    // The same recording saved normally.
    const auto normal = start();
    must("session_save", {{"request",
                           {{"sessionId", normal},
                            {"points", points(0, 602)},
                            {"controlEvents", {{310, 3, 70}}},
                            {"events", example_events}}}});
    auto expected = row(normal);
    // Only these columns may differ between a recovered and a normal save of the same data; every
    // other column must match.
    for (const char *column : {"id", "name", "recovered", "created_at", "updated_at", "start_time", "end_time"}) {
        expected.erase(column);
        recovered.erase(column);
    }
    EXPECT_EQ(recovered, expected);
    EXPECT_EQ(recovered_children, children(normal));
}

TEST_F(RecordingCommands, OnlyUnfinishedRecordingsCanBeDiscardedOrRecovered)
{
    const auto unfinished = start();
    must("session_journal_append", {{"request", {{"sessionId", unfinished}, {"points", points(0, 5)}}}});
    // Discarding an unfinished recording deletes the session row as well as its journal.
    must("recovery_discard", {{"sessionId", unfinished}});
    EXPECT_TRUE(row(unfinished).is_null());
    EXPECT_EQ(test::select(*m_db, "SELECT count(*) AS n FROM recording_journals")[0]["n"], 0);

    const auto saved = start();
    must("session_journal_append", {{"request", {{"sessionId", saved}, {"points", points(0, 5)}}}});
    must("session_save", {{"request", {{"sessionId", saved}, {"points", points(0, 5)}}}});
    // Once a session has been saved normally it no longer counts as unfinished, so neither discard
    // nor recovery touches it.
    EXPECT_EQ(call("recovery_discard", {{"sessionId", saved}}).error().text,
              "Database error: No unfinished recording: " + saved);
    EXPECT_EQ(call("recovery_save", {{"sessionId", saved}}).error().text,
              "Database error: No unfinished recording: " + saved);
    EXPECT_FALSE(row(saved).is_null());

    // A journal write for a session that has no row fails.
    EXPECT_FALSE(call("session_journal_append", {{"request", {{"sessionId", "no-such-session"}}}}).ok());
    // A journal write that arrives after the save has nothing to add to: it leaves no journal behind.
    EXPECT_FALSE(call("session_journal_append", {{"request", {{"sessionId", saved}, {"points", points(6, 7)}}}}).ok());
    EXPECT_EQ(test::select(*m_db, "SELECT count(*) AS n FROM recording_journals")[0]["n"], 0);
}

TEST_F(RecordingCommands, ARecordingCutShortBeforeItsFirstJournalWriteIsOfferedForRecovery)
{
    const auto id = start();
    // A started session with no journal is listed with 0 points and a null lastTime.
    EXPECT_EQ(must("recovery_list", Json::object()),
              Json::array({{{"sessionId", id}, {"startTime", "2024-03-01T10:00:00Z"}, {"points", 0}, {"lastTime", nullptr}}}));
    must("recovery_discard", {{"sessionId", id}});
    EXPECT_TRUE(row(id).is_null());
}

// The batch list and the pushes read only rows without deleted_at. A roast whose row was deleted from
// the list while it recorded (it showed there as an empty batch) must not be stored out of sight.
TEST_F(RecordingCommands, SavingARoastWhoseRowWasDeletedShowsItAgainAndQueuesItsPush)
{
    // Each case ends the recording through a different command, so all three paths are checked for
    // the same behaviour.
    struct Case
    {
        const char *how;
        std::function<void(const std::string &)> finish;
    };
    const Case cases[] = {
        {"session_save", [&](const std::string &id) {
             must("session_save", {{"request", {{"sessionId", id}, {"points", points(0, 60)}}}});
         }},
        {"recovery_save", [&](const std::string &id) { must("recovery_save", {{"sessionId", id}}); }},
        {"session_stop", [&](const std::string &id) {
             must("session_stop", {{"request", {{"sessionId", id}, {"dropWeight", 840}}}});
         }},
    };
    // Each case journals 61 points (0 to 60), moves the clock 100 seconds on and then marks the
    // row deleted before finishing.
    for (const auto &c : cases) {
        const auto id = start();
        must("session_journal_append", {{"request", {{"sessionId", id}, {"points", points(0, 60)}}}});
        m_seconds += 100;
        // The deletion stamp is set 30 seconds after the start, before the finishing command's
        // clock reading, so the later updated_at check can compare against it.
        test::execute(*m_db, "UPDATE roast_sessions SET deleted_at = '2024-03-01T10:00:30Z', "
                             "updated_at = '2024-03-01T10:00:30Z' WHERE id = '" + id + "'");
        c.finish(id);
        const auto stored = row(id);
        // Finishing must clear deleted_at and set pending_sync so the batch is listed and pushed
        // again.
        EXPECT_TRUE(stored["deleted_at"].is_null()) << c.how;
        EXPECT_EQ(stored["pending_sync"], 1) << c.how;
        EXPECT_GT(stored["updated_at"].get<std::string>(), "2024-03-01T10:00:30Z") << c.how;
        // recovery_save and session_stop send no points, so these 61 come from the journal.
        EXPECT_EQ(Json::parse(stored["data_points_json"].get<std::string>()).size(), 61U) << c.how;
    }

    // A batch that was never deleted waits for its push as before.
    const auto kept = start();
    must("session_save", {{"request", {{"sessionId", kept}, {"points", points(0, 60)}}}});
    // A row that was never deleted does not get pending_sync set by the save.
    EXPECT_EQ(row(kept)["pending_sync"], 0);
}

TEST_F(RecordingCommands, StoppingAJournaledRecordingWithoutItsCurveStoresTheJournaledRoast)
{
    const auto id = start();
    must("session_journal_append", {{"request", {{"sessionId", id}, {"points", points(0, 600)},
                                                 {"controlEvents", {{310, 3, 70}}}, {"events", example_events}}}});
    m_seconds += 700;
    // The stop request carries no points, so the curve, control events, events and phases come
    // from the journal.
    must("session_stop", {{"request", {{"sessionId", id}, {"dropWeight", 840}, {"roastingTime", 570}}}});
    const auto stored = row(id);
    EXPECT_EQ(Json::parse(stored["data_points_json"].get<std::string>()).size(), 601U);
    EXPECT_EQ(stored["control_events_json"], "[[310,3,70]]");
    // The end time is the clock at the stop, 700 seconds after the start.
    EXPECT_EQ(stored["end_time"], "2024-03-01T10:11:40Z");
    EXPECT_EQ(stored["drop_weight"], 840);
    EXPECT_EQ(stored["roasting_time"], 570);
    EXPECT_EQ(stored["recovered"], 0);
    EXPECT_EQ(children(id)["events"].size(), 4U);
    EXPECT_EQ(children(id)["phases"].size(), 3U);
    EXPECT_EQ(test::select(*m_db, "SELECT count(*) AS n FROM recording_journals")[0]["n"], 0);

    // A caller that stored the curve itself keeps its own; the journal only goes.
    const auto own = start();
    must("session_journal_append", {{"request", {{"sessionId", own}, {"points", points(0, 600)}}}});
    // The row already holds a curve before the stop, so the journal is not used for it.
    test::execute(*m_db, "UPDATE roast_sessions SET data_points_json = '[[0,1,2,null,null,null,null,null]]' "
                         "WHERE id = '" + own + "'");
    must("session_stop", {{"request", {{"sessionId", own}}}});
    EXPECT_EQ(row(own)["data_points_json"], "[[0,1,2,null,null,null,null,null]]");
    EXPECT_EQ(test::select(*m_db, "SELECT count(*) AS n FROM recording_journals")[0]["n"], 0);
}

/// A second back end on the same data directory, as another process (the command-line client) has.
struct OtherProcess
{
    // Registered without a clock, so this back end uses the commands' default time source.
    explicit OtherProcess(const std::filesystem::path &data_dir) : db(test::open_database(data_dir))
    {
        register_session_commands(registry, db);
        register_recording_commands(registry, db);
    }

    CallOutcome call(const std::string &name, Json arguments) { return registry.call_here(name, arguments); }

    std::shared_ptr<DbConnection> db;
    ThreadPool pool{"other", 1};
    // Declared after the pool it is built on, for the same initialisation order as the fixture.
    CommandRegistry registry{pool};
};

TEST_F(RecordingCommands, ARecordingAnotherProcessStillWritesIsNeitherOfferedNorEndedUntilItDies)
{
    // The writer is held in a unique_ptr so that resetting it can stand in for the process ending.
    auto writer = std::make_unique<OtherProcess>(m_dir.path());
    const auto id = writer->call("session_start", {{"request", {{"beanId", ""}, {"roasterId", ""}, {"chargeTemp", 0},
                                                                {"chargeWeight", 0}}}})
                        .value()["sessionId"]
                        .get<std::string>();
    ASSERT_TRUE(writer->call("session_journal_append", {{"request", {{"sessionId", id}, {"points", points(0, 30)}}}}).ok());

    // While the writer lives, its recording is not listed for recovery.
    EXPECT_EQ(must("recovery_list", Json::object()), Json::array());
    const std::string busy = "Database error: Recording still in progress in another process: " + id;
    EXPECT_EQ(call("recovery_save", {{"sessionId", id}}).error().text, busy);
    EXPECT_EQ(call("recovery_discard", {{"sessionId", id}}).error().text, busy);
    // session_stop from this process is refused as well, so the row keeps a null end time.
    EXPECT_EQ(call("session_stop", {{"request", {{"sessionId", id}}}}).error().text, busy);
    EXPECT_TRUE(row(id)["end_time"].is_null());

    // The writer dies without a word: its recording is free to recover.
    writer.reset();
    // After the writer is gone the same recording is listed and can be recovered.
    ASSERT_EQ(must("recovery_list", Json::object()).size(), 1U);
    EXPECT_EQ(must("recovery_save", {{"sessionId", id}}), id);
    // The 31 journaled points (0 to 30) make up the recovered curve.
    EXPECT_EQ(Json::parse(row(id)["data_points_json"].get<std::string>()).size(), 31U);

    // A recording that ends normally leaves no lock behind.
    writer = std::make_unique<OtherProcess>(m_dir.path());
    const auto saved = writer->call("session_start", {{"request", {{"beanId", ""}, {"roasterId", ""}, {"chargeTemp", 0},
                                                                   {"chargeWeight", 0}}}})
                           .value()["sessionId"]
                           .get<std::string>();
    const auto discarded = start();
    ASSERT_TRUE(writer->call("session_save", {{"request", {{"sessionId", saved}, {"points", points(0, 5)}}}}).ok());
    must("recovery_discard", {{"sessionId", discarded}});
    const auto locks = m_dir.path() / "recording-locks";
    // After one normal save in the writer and one discard here, the lock directory must be absent
    // or empty.
    EXPECT_TRUE(!std::filesystem::exists(locks) || std::filesystem::is_empty(locks));
}

}  // namespace
}  // namespace quelvane
