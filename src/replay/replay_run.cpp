#include "replay/replay_run.h"

#include "lib/roast_data_event.h"
#include "lib/thread_name.h"

#include <algorithm>
#include <iostream>

namespace quelvane {

namespace {

constexpr auto slice = std::chrono::milliseconds(100);

double rate_of_rise(double value, double reference, double seconds)
{
    if (reference <= 0)
        return 0;
    return std::clamp((value - reference) / seconds * 60, -100.0, 100.0);
}

}  // namespace

void ControlTrack::sort()
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::optional<double> ControlTrack::value_at(double timestamp) const
{
    const auto after = std::upper_bound(m_entries.begin(), m_entries.end(), timestamp,
                                        [](double t, const auto &entry) { return t < entry.first; });
    if (after == m_entries.begin())
        return std::nullopt;
    return std::prev(after)->second;
}

std::unique_ptr<ReplayHandle> ReplayRun::start(std::vector<ArtisanCurvePoint> points,
                                               const std::vector<ArtisanControlEvent> &control_events,
                                               double speed, EventPublisher &publisher,
                                               std::shared_ptr<ReplayClock> clock)
{
    auto handle = std::make_unique<ReplayHandle>(speed);
    auto run = std::unique_ptr<ReplayRun>(
        new ReplayRun(*handle, std::move(points), control_events, publisher, std::move(clock)));
    handle->m_thread = std::thread([run = std::move(run)] {
        set_current_thread_name("qv-replay");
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
    : m_handle(handle), m_points(std::move(points)), m_publisher(publisher), m_clock(std::move(clock))
{
    for (const auto &event : control_events) {
        ControlTrack *track = event.event_type == "power" ? &m_power
            : event.event_type == "drum"                  ? &m_drum
            : event.event_type == "damper"                ? &m_damper
            : event.event_type == "air_set"               ? &m_air_set
                                                          : nullptr;
        if (track != nullptr)
            track->add(event.timestamp, event.value);
    }
    for (auto *track : {&m_power, &m_drum, &m_damper, &m_air_set})
        track->sort();
    if (!m_points.empty())
        m_total = m_points.back().timestamp;
}

void ReplayRun::run()
{
    while (m_position < m_points.size() && !m_handle.m_stop.load()) {
        bool sought = take_seek();
        while (m_handle.m_pause.load() && !m_handle.m_stop.load()) {
            if (take_seek()) {
                sought = true;
                break;
            }
            m_clock->sleep_for(slice);
        }
        if (m_handle.m_stop.load())
            break;
        const bool paced = !sought && m_position > 0;
        if (paced && !wait_before_point()) {
            m_due.reset();
            if (m_handle.m_stop.load())
                break;
            // A pending jump is taken, and a pause holds the point back until the replay resumes.
            continue;
        }
        const std::size_t index = m_position;
        const auto due = paced ? m_deadline : m_clock->now();
        publish_point(index);
        m_due = due;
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
    if (!m_handle.m_stop.load())
        m_publisher.publish(std::string(roasting_status_event), roasting_status_payload("replay_complete", "Replay finished"));
}

bool ReplayRun::take_seek()
{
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
    const std::size_t goal = found == m_points.end() ? m_points.size() - 1
                                                     : static_cast<std::size_t>(found - m_points.begin());
    if (goal > m_position) {
        // Forward: the skipped points are published back to back, so the curve stays complete.
        for (std::size_t index = m_position; index < goal; ++index)
            publish_point(index);
    } else if (goal == 0) {
        m_reference_time = m_reference_bt = m_reference_et = 0;
    } else {
        m_reference_time = m_points[goal - 1].timestamp;
        m_reference_bt = m_points[goal - 1].bt;
        m_reference_et = m_points[goal - 1].et;
    }
    m_position = goal;
}

bool ReplayRun::interrupted() const
{
    return m_handle.m_stop.load() || m_handle.m_pause.load() || m_handle.m_seek.load() != ReplayHandle::no_seek;
}

bool ReplayRun::wait_before_point()
{
    const double gap = m_points[m_position].timestamp - m_points[m_position - 1].timestamp;
    const auto start = m_clock->now();
    // Each gap runs from when the previous point was due, not from when it went out, so the time
    // spent publishing does not add up over a long log. After a stall of over a second the
    // schedule starts afresh rather than rushing to catch up.
    const auto base = m_due && start - *m_due < std::chrono::seconds(1) ? *m_due : start;
    m_deadline = base;
    if (gap > 0) {
        const double factor = std::max(static_cast<double>(m_handle.m_speed.load()) / 100, 0.1);
        m_deadline += std::chrono::duration_cast<ReplayClock::duration>(
            std::chrono::duration<double, std::milli>(gap * 1000 / factor));
        for (;;) {
            if (interrupted())
                return false;
            const auto now = m_clock->now();
            if (now >= m_deadline)
                break;
            m_clock->sleep_for(std::min<ReplayClock::duration>(slice, m_deadline - now));
        }
    }
    return !interrupted();
}

void ReplayRun::publish_point(std::size_t index)
{
    const ArtisanCurvePoint &point = m_points[index];
    RoastDataEvent sample;
    sample.session_id = "replay";
    sample.timestamp = point.timestamp;
    sample.bt = point.bt;
    sample.et = point.et;
    sample.air_ror = 0;
    const double elapsed = point.timestamp - m_reference_time;
    if (elapsed > 0.5) {
        sample.ror = rate_of_rise(point.bt, m_reference_bt, elapsed);
        sample.air_ror = rate_of_rise(point.et, m_reference_et, elapsed);
    }
    m_reference_time = point.timestamp;
    m_reference_bt = point.bt;
    m_reference_et = point.et;

    const auto power = m_power.value_at(point.timestamp);
    const auto drum = m_drum.value_at(point.timestamp);
    const auto damper = m_damper.value_at(point.timestamp);
    const auto air_set = m_air_set.value_at(point.timestamp);
    sample.power = power;
    sample.drum_speed = drum;
    sample.pressure = damper;

    DbBlock block;
    block.set("bean", point.bt);
    block.set("air", point.et);
    if (power) {
        block.set("burner", *power);
        block.set("burner_set", *power);
    }
    if (drum)
        block.set("drum", *drum);
    if (damper) {
        block.set("damper", *damper);
        block.set("damper_set", *damper);
    }
    if (air_set)
        block.set("air_set", *air_set);
    for (const auto &[name, value] : point.extra_channels)
        block.set(name, value);
    sample.db_blocks = std::vector<DbBlock>{std::move(block)};

    m_publisher.publish(std::string(roasting_data_event), Json(sample));
}

}  // namespace quelvane
