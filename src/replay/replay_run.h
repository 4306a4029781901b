#pragma once

#include "lib/event_bus.h"
#include "logs/artisan_log.h"
#include "replay/replay_clock.h"
#include "replay/replay_handle.h"
#include "replay/replay_sample_builder.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quelvane {

/// Event names of a replay besides the live-sample ones.
inline constexpr std::string_view replay_progress_event = "replay:progress";

/// The replay thread: publishes the points of a log as live samples at the log's pace times the
/// speed, honouring the pause, seek and stop requests of its handle.
class ReplayRun
{
public:
    /// Starts the thread for `points` (non-empty) and returns its handle.
    static std::unique_ptr<ReplayHandle> start(std::vector<ArtisanCurvePoint> points,
                                               const std::vector<ArtisanControlEvent> &control_events,
                                               double speed, EventPublisher &publisher,
                                               std::shared_ptr<ReplayClock> clock);

private:
    ReplayRun(ReplayHandle &handle, std::vector<ArtisanCurvePoint> points,
              const std::vector<ArtisanControlEvent> &control_events, EventPublisher &publisher,
              std::shared_ptr<ReplayClock> clock);

    void run();
    /// Takes a pending seek request and jumps; false when there was none.
    bool take_seek();
    void jump(std::uint64_t hundredths);
    /// Waits out the gap before the point at `m_position`. False when it ended early.
    bool wait_before_point();
    bool interrupted() const;
    void publish_point(std::size_t index);

    ReplayHandle &m_handle;
    std::vector<ArtisanCurvePoint> m_points;
    ReplaySampleBuilder m_samples;
    EventPublisher &m_publisher;
    std::shared_ptr<ReplayClock> m_clock;
    double m_total = 0;
    std::size_t m_position = 0;
    // When the last published point was due (none after a pause or a jump), and when the next one is.
    std::optional<ReplayClock::time_point> m_due;
    ReplayClock::time_point m_deadline{};
};

}  // namespace quelvane
