/*
 * Runs a replay on its own thread: start builds a handle and a ReplayRun, and the thread owns the
 * run until it ends. Each pass of the loop first takes any seek request, then idles in 100 ms
 * slices while paused. It then waits out the log's gap before the next point, scaled by the speed,
 * and publishes that point. Pause, seek and stop arrive only through the handle's atomics, so the
 * waits poll them slice by slice. Every tenth point also emits a progress event, and a replay that
 * runs out of points without a stop publishes a completion status.
 */
#include "replay/replay_run.h"

#include "lib/roast_data_event.h"
#include "lib/thread_name.h"

#include <algorithm>
#include <iostream>

namespace quelvane {

namespace {

// This is the longest single sleep, and so bounds how late the thread notices a pause, seek or
// stop request.
constexpr auto slice = std::chrono::milliseconds(100);

}  // namespace

std::unique_ptr<ReplayHandle> ReplayRun::start(std::vector<ArtisanCurvePoint> points,
                                               const std::vector<ArtisanControlEvent> &control_events,
                                               double speed, EventPublisher &publisher,
                                               std::shared_ptr<ReplayClock> clock)
{
    auto handle = std::make_unique<ReplayHandle>(speed);
    // The constructor is private, so make_unique cannot be used. The run keeps a reference to
    // *handle, which lives on the heap and stays put when the unique_ptr is moved out.
    auto run = std::unique_ptr<ReplayRun>(
        new ReplayRun(*handle, std::move(points), control_events, publisher, std::move(clock)));
    // The handle's destructor stops and joins this thread, so the run's reference to the handle
    // stays valid for the thread's whole life.
    handle->m_thread = std::thread([run = std::move(run)] {
        set_current_thread_name("qv-replay");
        // An exception from the run ends only this thread and is written to stderr.
        try {
            run->run();
        } catch (const std::exception &error) {
            std::cerr << "[replay] stopped: " << error.what() << std::endl;
        }
    });
    return handle;
}

ReplayRun::ReplayRun(ReplayHandle &handle, std::vector<ArtisanCurvePoint> points,
                     const std::vector<ArtisanControlEvent> &control_events, EventPublisher &publisher,
                     std::shared_ptr<ReplayClock> clock)
    : m_handle(handle), m_points(std::move(points)), m_samples(control_events), m_publisher(publisher),
      m_clock(std::move(clock))
{
    // m_total feeds the progress events and stays 0 when there are no points.
    if (!m_points.empty())
        m_total = m_points.back().timestamp;
}

void ReplayRun::run()
{
    while (m_position < m_points.size() && !m_handle.m_stop.load()) {
        bool sought = take_seek();
        // A seek while paused leaves the pause loop at once so the point jumped to goes out. The
        // pause flag stays set, so the next pass pauses again.
        while (m_handle.m_pause.load() && !m_handle.m_stop.load()) {
            if (take_seek()) {
                sought = true;
                break;
            }
            m_clock->sleep_for(slice);
        }
        if (m_handle.m_stop.load())
            break;
        // The first point and the point right after a jump go out at once; every other point waits
        // for its gap.
        const bool paced = !sought && m_position > 0;
        if (paced && !wait_before_point()) {
            // Clearing m_due makes the next wait start from its own now, so time spent paused or
            // seeking is not treated as lateness.
            m_due.reset();
            if (m_handle.m_stop.load())
                break;
            // A pending jump is taken, and a pause holds the point back until the replay resumes.
            continue;
        }
        const std::size_t index = m_position;
        // A paced point counts as due at its deadline, not at the moment it went out, which keeps
        // the schedule from drifting.
        const auto due = paced ? m_deadline : m_clock->now();
        publish_point(index);
        m_due = due;
        // Progress goes out at indices 0, 10, 20 and so on, including points reached by a jump.
        if (index % 10 == 0) {
            Json progress = Json::object();
            progress["current"] = m_points[index].timestamp;
            progress["total"] = m_total;
            progress["pointIndex"] = index;
            progress["totalPoints"] = m_points.size();
            m_publisher.publish(std::string(replay_progress_event), std::move(progress));
        }
        m_position = index + 1;
    }
    // A stopped replay ends silently, and only a run that used up its points reports completion.
    if (!m_handle.m_stop.load())
        m_publisher.publish(std::string(roasting_status_event), roasting_status_payload("replay_complete", "Replay finished"));
}

bool ReplayRun::take_seek()
{
    // exchange takes the request and resets the slot in one step, so a seek stored between a read
    // and a reset cannot be lost.
    const std::uint64_t request = m_handle.m_seek.exchange(ReplayHandle::no_seek);
    if (request == ReplayHandle::no_seek)
        return false;
    jump(request);
    return true;
}

void ReplayRun::jump(std::uint64_t hundredths)
{
    const double target = static_cast<double>(hundredths) / 100;
    const auto found = std::find_if(m_points.begin(), m_points.end(),
                                     [&](const ArtisanCurvePoint &point) { return point.timestamp >= target; });
    // A target past the last timestamp lands on the last point, so that point is still published.
    // m_points is non-empty here because the loop only runs while m_position is below its size.
    const std::size_t goal = found == m_points.end() ? m_points.size() - 1
                                                     : static_cast<std::size_t>(found - m_points.begin());
    // An equal goal is handled as a backward jump, so the rate-of-rise reference is reset to the
    // point before it.
    if (goal > m_position) {
        // Forward: the skipped points are published back to back, so the curve stays complete.
        for (std::size_t index = m_position; index < goal; ++index)
            publish_point(index);
    } else {
        // Backward: the next sample's rate of rise is taken against the point before the target.
        m_samples.set_reference(goal == 0 ? nullptr : &m_points[goal - 1]);
    }
    m_position = goal;
}

bool ReplayRun::interrupted() const
{
    return m_handle.m_stop.load() || m_handle.m_pause.load() || m_handle.m_seek.load() != ReplayHandle::no_seek;
}

bool ReplayRun::wait_before_point()
{
    // m_position is at least 1 here, because the caller paces only after the first point.
    const double gap = m_points[m_position].timestamp - m_points[m_position - 1].timestamp;
    const auto start = m_clock->now();
    // Each gap runs from when the previous point was due, not from when it went out, so the time
    // spent publishing does not add up over a long log. After a stall of over a second the
    // schedule starts afresh rather than rushing to catch up.
    const auto base = m_due && start - *m_due < std::chrono::seconds(1) ? *m_due : start;
    m_deadline = base;
    if (gap > 0) {
        // The speed is stored in hundredths and floored at 0.1×, so zero or negative speeds play
        // at a tenth. For example, a 3-second gap at speed 200 waits 1500 ms.
        const double factor = std::max(static_cast<double>(m_handle.m_speed.load()) / 100, 0.1);
        m_deadline += std::chrono::duration_cast<ReplayClock::duration>(
            std::chrono::duration<double, std::milli>(gap * 1000 / factor));
        for (;;) {
            if (interrupted())
                return false;
            const auto now = m_clock->now();
            if (now >= m_deadline)
                break;
            // Each sleep lasts at most one slice, and never longer than the time left.
            m_clock->sleep_for(std::min<ReplayClock::duration>(slice, m_deadline - now));
        }
    }
    // A request that arrives right at the deadline still holds the point back. Points with equal
    // timestamps skip the wait but get the same check.
    return !interrupted();
}

void ReplayRun::publish_point(std::size_t index)
{
    m_publisher.publish(std::string(roasting_data_event), Json(m_samples.build(m_points[index])));
}

}  // namespace quelvane
