// The roasting core's journal writer and save request against the real recording commands and a
// real database file: what a recording journals is recovered as the batch a normal save gives.
#include "db_fixture.h"

#include "db/recording_commands.h"
#include "db/session_commands.h"
#include "lib/command_registry.h"
#include "lib/thread_pool.h"
#include "roasting/journal_writer.h"
#include "roasting/session_requests.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

using namespace std::chrono_literals;

class JournalRecovery : public ::testing::Test
{
protected:
    JournalRecovery()
    {
        register_session_commands(m_registry, m_db);
        register_recording_commands(m_registry, m_db);
    }

    Json must(const std::string &name, Json arguments)
    {
        auto outcome = m_registry.call_here(name, arguments);
        EXPECT_TRUE(outcome.ok()) << name << ": " << outcome.error().text;
        return outcome.ok() ? outcome.value() : Json();
    }

    std::string start() { return must("session_start", {{"request", session_start_request({}, {}, "Ana")}})["sessionId"]; }

    /// Records a roast of `seconds` points into `state`, journaling as it goes; a charge reset at 20 s.
    void record(RoastState &state, const std::string &id, int seconds)
    {
        JournalWriter writer;
        MonotonicClock::time_point now{};
        EXPECT_TRUE(state.start_roasting(id).ok());
        for (int t = 0; t <= seconds; ++t) {
            if (t == 20) {
                state.clear_data_points();
                state.add_event(make_event(EventType::charge, 0, 205, 230, true));
            }
            DataPoint point;
            point.timestamp = t < 20 ? t : t - 20;
            point.bt = t < 20 ? 200 : 90 + t * 0.2;
            point.et = point.bt + 30;
            point.power = 60;
            state.add_data_point(point);
            if (t == 300)
                state.add_event(make_event(EventType::fc_start, t - 20, point.bt, point.et, false));
            if (t % 17 == 0)
                state.add_control_event(make_control_event(point.timestamp, 3, 60 + t % 3));
            now += 1s;
            if (auto batch = writer.next(state, now)) {
                must("session_journal_append", {{"request", batch->request}});
                writer.written(*batch, now);
            }
        }
    }

    Json row(const std::string &id)
    {
        auto rows = test::select(*m_db, "SELECT * FROM roast_sessions WHERE id = '" + id + "'");
        for (const char *column : {"id", "name", "recovered", "created_at", "updated_at", "start_time", "end_time"})
            rows[0].erase(column);
        return rows[0];
    }

    Json children(const std::string &id)
    {
        return test::select(*m_db, "SELECT 'e' AS k, event_type AS a, time AS b, bt AS c FROM roast_events WHERE "
                                   "session_id = '" + id + "' UNION ALL SELECT 'p', phase, start_time, duration FROM "
                                   "roast_phases WHERE session_id = '" + id + "' ORDER BY 1, 3");
    }

    test::TempDir m_dir;
    std::shared_ptr<DbConnection> m_db = test::open_database(m_dir.path());
    ThreadPool m_pool{"test", 2};
    CommandRegistry m_registry{m_pool};
};

TEST_F(JournalRecovery, ARecordingCutShortIsRecoveredAsItsNormalSave)
{
    const auto cut_short = start();
    RoastState journaled;
    record(journaled, cut_short, 400);
    // The application dies here: whatever the writer had not yet sent is lost, at most a second.
    const auto unfinished = must("recovery_list", Json::object());
    ASSERT_EQ(unfinished.size(), 1u);
    const auto journaled_points = unfinished[0]["points"].get<std::size_t>();
    EXPECT_GE(journaled_points, journaled.points().size() - 2);
    EXPECT_LE(journaled_points, journaled.points().size());
    must("recovery_save", {{"sessionId", cut_short}});

    // The same recording up to the last journaled point, saved normally.
    const auto normal = start();
    RoastState saved;
    record(saved, normal, 20 + static_cast<int>(journaled_points) - 1);
    must("session_save", {{"request", session_save_request(saved, {})}});

    EXPECT_EQ(row(cut_short), row(normal));
    EXPECT_EQ(children(cut_short), children(normal));
    EXPECT_EQ(row(normal)["operator"], "Ana");
}

}  // namespace
}  // namespace quelvane
