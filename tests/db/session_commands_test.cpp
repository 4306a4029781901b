/*
 * Tests the roast-session commands through a CommandRegistry, with the clock injected so ids and
 * timestamps are predictable. session_id and utc_timestamp are checked first against fixed
 * instants and then against the real clock. The SessionCommands fixture opens a migrated database,
 * seeds one bean, roaster and profile, and registers the commands with a clock that reads the
 * atomic m_seconds plus 250 ms. A test moves that counter forward to give later calls a different
 * time. Results are checked by reading roast_sessions and child tables back with plain SQL.
 */
#include "db_fixture.h"

#include "db/session_clock.h"
#include "db/session_commands.h"
#include "lib/command_registry.h"
#include "lib/thread_pool.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>

namespace quelvane {
namespace {

using namespace std::chrono;

// duration_cast truncates toward zero, so where system_clock ticks coarser than nanoseconds the
// extra nanoseconds are dropped.
system_clock::time_point at(std::int64_t seconds, std::int64_t nanos = 0)
{
    return system_clock::time_point(duration_cast<system_clock::duration>(std::chrono::seconds(seconds) + nanoseconds(nanos)));
}

constexpr std::int64_t march_first_10h = 1709287200;  // 2024-03-01T10:00:00Z

TEST(SessionClock, IdsAndTimeStampsFollowTheClock)
{
    struct Case
    {
        system_clock::time_point when;
        const char *id;
        const char *stamp;
    };
    // The first group is the seconds in hex (0x65e1a720 = 1709287200, 0x38bc5d7f = 951868799) and
    // the second the milliseconds (0x7b = 123, 0x3e7 = 999), so sub-second input changes the id
    // but never the timestamp.
    const Case cases[] = {
        {at(march_first_10h, 123456789), "65e1a720-007b-4d15-b5bc-0000fe7b0d15", "2024-03-01T10:00:00Z"},
        {at(march_first_10h), "65e1a720-0000-4000-8000-0000f71f4000", "2024-03-01T10:00:00Z"},
        {at(march_first_10h, 999999999), "65e1a720-03e7-49ff-b9ac-000032ba09ff", "2024-03-01T10:00:00Z"},
        {at(0, 5), "0-0000-4005-8000-000000000005", "1970-01-01T00:00:00Z"},
        {at(951782400 + 86399), "38bc5d7f-0000-4000-8000-0000252c3600", "2000-02-29T23:59:59Z"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(session_id(c.when), c.id);
        EXPECT_EQ(utc_timestamp(c.when), c.stamp);
    }

    // Read from the real clock, ids keep the version-4 shape and differ from call to call.
    const std::regex shape("[0-9a-f]+-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-0000[0-9a-f]{8}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto id = session_id(system_clock::now());
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // A few repeats among 1000 ids drawn in a tight loop are tolerated; the test asks only that
    // nearly all differ.
    EXPECT_GT(seen.size(), 990u);
    // Twenty characters is the length of the "YYYY-MM-DDTHH:MM:SSZ" form, with no fraction.
    EXPECT_EQ(utc_timestamp(system_clock::now()).size(), 20u);
}

class SessionCommands : public ::testing::Test
{
protected:
    // Members are built before this body runs, so m_registry and m_db are ready when the commands
    // are registered.
    SessionCommands()
    {
        // The fixed 250 ms fraction shows in the ids (0xfa = 250) but is dropped from timestamps;
        // moving m_seconds is the only way a test changes the time.
        register_session_commands(m_registry, m_db, [this] { return at(m_seconds.load(), 250'000'000); });
        // These three rows are what the name lookups in session_start find; an id not listed here
        // has no name.
        test::execute(*m_db, R"(
            INSERT INTO beans (id, name, origin) VALUES ('b1', 'Yirgacheffe', 'Ethiopia');
            INSERT INTO roasters (id, name, manufacturer, model, capacity) VALUES ('r1', 'Shop', 'Acme', 'R5', 5);
            INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp,
                                        total_time, drying_phase_end, mailard_phase_end, development_time)
            VALUES ('p1', 'Light', 200, 90, 196, 210, 600, 240, 420, 90);
        )");
    }

    CallOutcome call(const std::string &name, Json arguments) { return m_registry.call_here(name, arguments); }

    // Returns a null Json when no row matches, which the delete test uses to show a row is gone.
    Json session(const std::string &id)
    {
        const auto rows = test::select(*m_db, "SELECT * FROM roast_sessions WHERE id = '" + id + "'");
        return rows.empty() ? Json() : rows[0];
    }

    // Records a failure when the start is refused and returns an empty id, so the caller's later
    // lookups find nothing.
    std::string start(Json request)
    {
        const auto outcome = call("session_start", {{"request", std::move(request)}});
        EXPECT_TRUE(outcome.ok()) << outcome.error().text;
        return outcome.ok() ? outcome.value()["sessionId"].get<std::string>() : std::string();
    }

    // Declaration order matters: m_dir comes before m_db, which lives in it, and m_pool comes
    // before m_registry, which takes it.
    test::TempDir m_dir;
    std::shared_ptr<DbConnection> m_db = test::open_database(m_dir.path());
    ThreadPool m_pool{"test", 2};
    CommandRegistry m_registry{m_pool};
    std::atomic<std::int64_t> m_seconds{march_first_10h};
};

TEST_F(SessionCommands, StartWritesTheRowWithLookedUpNames)
{
    const auto outcome = call("session_start", {{"request",
                                                 {{"beanId", "b1"},
                                                  {"profileId", "p1"},
                                                  {"roasterId", "r1"},
                                                  {"chargeTemp", 205.5},
                                                  {"chargeWeight", 1000},
                                                  {"name", "Batch 7"},
                                                  {"operator", "Ana"},
                                                  {"productId", "x1"},
                                                  {"productName", "House"},
                                                  {"beanName", "ignored"}}}});
    ASSERT_TRUE(outcome.ok()) << outcome.error().text;
    // The reply carries only the new id and the start time, both from the injected clock.
    EXPECT_EQ(outcome.value().dump(),
              R"({"sessionId":"65e1a720-00fa-4280-ae6b-00000605f280","startTime":"2024-03-01T10:00:00Z"})");

    const auto row = session("65e1a720-00fa-4280-ae6b-00000605f280");
    for (const char *column : {"start_time", "created_at", "updated_at"})
        EXPECT_EQ(row[column], "2024-03-01T10:00:00Z") << column;
    // The stored names come from the referenced rows; the beanName "ignored" in the request does
    // not override the lookup.
    EXPECT_EQ(row["bean_name"], "Yirgacheffe");
    EXPECT_EQ(row["profile_name"], "Light");
    EXPECT_EQ(row["roaster_name"], "Shop");
    // product_name is stored from the request as given; no product lookup is made.
    EXPECT_EQ(row["product_name"], "House");
    EXPECT_EQ(row["charge_temp"], 205.5);
    EXPECT_EQ(row["notes"], "");
    EXPECT_TRUE(row["end_time"].is_null());
}

TEST_F(SessionCommands, StartWithoutReferencesOrWithUnknownOnes)
{
    // Empty bean and roaster ids are stored as empty strings, while an absent profileId leaves
    // profile_id NULL.
    const auto bare = start({{"beanId", ""}, {"roasterId", ""}, {"chargeTemp", 0}, {"chargeWeight", 0}});
    auto row = session(bare);
    EXPECT_EQ(row["bean_id"], "");
    EXPECT_EQ(row["roaster_id"], "");
    EXPECT_TRUE(row["bean_name"].is_null());
    EXPECT_TRUE(row["roaster_name"].is_null());
    EXPECT_TRUE(row["profile_id"].is_null());

    // Moves the clock one second ahead so this start gets a new id instead of colliding with the
    // first.
    m_seconds += 1;
    const auto unknown = start({{"beanId", "gone"}, {"profileId", "gone"}, {"roasterId", "gone"},
                                {"chargeTemp", 1}, {"chargeWeight", 1}, {"notes", nullptr}});
    row = session(unknown);
    // Unknown references are stored as given, since roast_sessions has no foreign keys on them;
    // only the looked-up names stay NULL.
    EXPECT_EQ(row["profile_id"], "gone");
    EXPECT_TRUE(row["profile_name"].is_null());
    EXPECT_TRUE(row["bean_name"].is_null());

    // Two starts at the same instant get the same id; the second is refused by the primary key.
    const auto again = call("session_start", {{"request", {{"beanId", ""}, {"roasterId", ""}, {"chargeTemp", 0},
                                                           {"chargeWeight", 0}}}});
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text, "Database error: UNIQUE constraint failed: roast_sessions.id");

    // Refused while arguments are parsed, before the database is touched: roasterId is required,
    // while profileId may be left out.
    const auto missing = call("session_start", {{"request", {{"beanId", ""}, {"chargeTemp", 0}, {"chargeWeight", 0}}}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "invalid args `request` for command `session_start`: missing field `roasterId`");
}

TEST_F(SessionCommands, StopKeepsNameAndChargeTempAndOverwritesTheRest)
{
    const auto id = start({{"beanId", "b1"}, {"roasterId", "r1"}, {"chargeTemp", 200}, {"chargeWeight", 1000},
                           {"name", "Keep me"}, {"notes", "pre-roast note"}});
    // 754 s is 12 min 34 s, so from 10:00:00 the stop time reads 10:12:34, with the 250 ms
    // dropped.
    m_seconds += 754;
    const auto stopped = call("session_stop", {{"request",
                                                {{"sessionId", id},
                                                 {"dropTemp", 212.5},
                                                 {"rating", 255},
                                                 {"roastLevel", "medium"},
                                                 {"chargeTemp", nullptr},
                                                 {"firstCrackTime", 480},
                                                 {"weightLoss", 14.2}}}});
    ASSERT_TRUE(stopped.ok()) << stopped.error().text;
    // A successful stop replies with null rather than the updated row.
    EXPECT_TRUE(stopped.value().is_null());

    const auto row = session(id);
    EXPECT_EQ(row["name"], "Keep me");
    // name and chargeTemp keep their stored values when absent or null; every other field is
    // overwritten, so the absent notes become NULL.
    EXPECT_EQ(row["charge_temp"], 200.0);
    EXPECT_TRUE(row["notes"].is_null()) << "absent notes clear the stored ones";
    EXPECT_EQ(row["drop_temp"], 212.5);
    // 255 is the largest rating accepted; anything outside 0 to 255, or any fraction, is refused
    // while parsing.
    EXPECT_EQ(row["rating"], 255);
    EXPECT_EQ(row["first_crack_time"], 480.0);
    EXPECT_EQ(row["end_time"], "2024-03-01T10:12:34Z");
    EXPECT_EQ(row["updated_at"], "2024-03-01T10:12:34Z");
    EXPECT_EQ(row["created_at"], "2024-03-01T10:00:00Z");

    // A second stop may change name and chargeTemp, and since dropTemp is absent this time, the
    // stored drop_temp is cleared.
    ASSERT_TRUE(call("session_stop", {{"request", {{"sessionId", id}, {"name", "Renamed"}, {"chargeTemp", 199}}}}).ok());
    EXPECT_EQ(session(id)["name"], "Renamed");
    EXPECT_EQ(session(id)["charge_temp"], 199.0);
    EXPECT_TRUE(session(id)["drop_temp"].is_null());

    // Stopping an unknown session updates no row and still reports success.
    EXPECT_TRUE(call("session_stop", {{"request", {{"sessionId", "no-such-session"}}}}).ok());

    struct Bad
    {
        Json rating;
        const char *reason;
    };
    // Each bad rating fails during argument parsing, so the stored row stays as the previous stop
    // left it.
    const Bad bad[] = {{300, "invalid value: integer `300`, expected u8"},
                       {-1, "invalid value: integer `-1`, expected u8"},
                       {4.5, "invalid type: floating point `4.5`, expected u8"}};
    for (const auto &b : bad) {
        const auto outcome = call("session_stop", {{"request", {{"sessionId", id}, {"rating", b.rating}}}});
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().text, std::string("invalid args `request` for command `session_stop`: ") + b.reason);
    }
}

TEST_F(SessionCommands, MarkEventAcceptsOnlyKnownNames)
{
    const auto id = start({{"beanId", ""}, {"roasterId", ""}, {"chargeTemp", 0}, {"chargeWeight", 0}});
    const auto mark = [&](Json request) {
        // Keeps a sessionId given in the request and fills in the fixture's session otherwise.
        request["sessionId"] = request.value("sessionId", id);
        return call("session_mark_event", {{"request", request}});
    };
    // With no bt given, temperature is stored as bt; a missing auto is stored as 0.
    ASSERT_TRUE(mark({{"event", "drop"}, {"timestamp", 612.5}, {"temperature", 201.5}}).ok());
    // An explicit bt wins over temperature, so 196 is stored and the 1 is ignored.
    ASSERT_TRUE(mark({{"event", "fc_start"}, {"timestamp", 480}, {"temperature", 1}, {"bt", 196}, {"et", 230},
                      {"auto", true}})
                    .ok());
    ASSERT_TRUE(mark({{"event", "second_crack"}, {"timestamp", 700}, {"auto", nullptr}}).ok());
    EXPECT_EQ(test::select(*m_db, "SELECT event_type, time, bt, et, auto FROM roast_events ORDER BY id").dump(),
              R"([{"auto":0,"bt":201.5,"et":null,"event_type":"drop","time":612.5},)"
              R"({"auto":1,"bt":196.0,"et":230.0,"event_type":"fc_start","time":480.0},)"
              R"({"auto":0,"bt":null,"et":null,"event_type":"second_crack","time":700.0}])");

    // The event name is checked before any insert and is case-sensitive: "Drop" fails as unknown
    // even though the session is missing too.
    const auto capital = mark({{"event", "Drop"}, {"timestamp", 1}, {"sessionId", "no-such-session"}});
    ASSERT_FALSE(capital.ok());
    EXPECT_EQ(capital.error().text, "Database error: Unknown event type: Drop");
    // A known name with a missing session reaches the insert and is refused by the roast_events
    // foreign key.
    const auto orphan = mark({{"event", "tp"}, {"timestamp", 1}, {"sessionId", "no-such-session"}});
    ASSERT_FALSE(orphan.ok());
    EXPECT_EQ(orphan.error().text, "Database error: FOREIGN KEY constraint failed");
}

TEST_F(SessionCommands, DeleteRemovesTheSessionAndItsRows)
{
    const auto id = start({{"beanId", ""}, {"roasterId", ""}, {"chargeTemp", 0}, {"chargeWeight", 0}});
    // Seeds one row in each child table and makes every profile point at the session, so both
    // cascade and set-null paths run.
    test::execute(*m_db, "INSERT INTO roast_events (session_id, event_type, time) VALUES ('" + id + "', 'charge', 0);"
                         "INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, percentage) "
                         "VALUES ('" + id + "', 'drying', 0, 1, 1, 1);"
                         "INSERT INTO roast_setpoints (session_id, time, name, value) VALUES ('" + id + "', 0, 'air', 1);"
                         "UPDATE roast_profiles SET reference_roast_id = '" + id + "';");

    const auto deleted = call("session_delete", {{"sessionId", id}});
    ASSERT_TRUE(deleted.ok()) << deleted.error().text;
    EXPECT_TRUE(deleted.value().is_null());
    EXPECT_TRUE(session(id).is_null());
    // Events, phases and setpoints go with the session through their ON DELETE CASCADE keys.
    EXPECT_EQ(test::select(*m_db, "SELECT (SELECT COUNT(*) FROM roast_events) + (SELECT COUNT(*) FROM roast_phases) + "
                                  "(SELECT COUNT(*) FROM roast_setpoints) AS n")[0]["n"],
              0);
    // The profile survives; its reference is cleared by ON DELETE SET NULL.
    EXPECT_TRUE(test::select(*m_db, "SELECT reference_roast_id FROM roast_profiles")[0]["reference_roast_id"].is_null());

    // Deleting an unknown id is not an error and replies with null as well.
    const auto unknown = call("session_delete", {{"sessionId", "no-such-session"}});
    ASSERT_TRUE(unknown.ok());
    EXPECT_TRUE(unknown.value().is_null());
}

}  // namespace
}  // namespace quelvane
