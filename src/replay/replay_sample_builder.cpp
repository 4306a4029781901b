/*
 * Builds the live samples a replay publishes from imported log points. ControlTrack keeps one
 * control channel sorted by time and returns the last value at or before a given time. The builder
 * sorts the log's control events into four tracks by type and ignores other types. Each build call
 * takes rates of rise against the point built before it and then makes the new point the
 * reference. Points must therefore be built in order, with set_reference called after any jump.
 */
#include "replay/replay_sample_builder.h"

#include <algorithm>

namespace quelvane {

namespace {

// Gives degrees per minute, clamped to ±100: a rise from 200 to 203 over 3 s gives 60. A reference
// at or below zero, as after a reset, gives 0 instead of a rise from zero.
double rate_of_rise(double value, double reference, double seconds)
{
    if (reference <= 0)
        return 0;
    return std::clamp((value - reference) / seconds * 60, -100.0, 100.0);
}

}  // namespace

void ControlTrack::sort()
{
    // stable_sort keeps events with equal times in log order, so value_at returns the later of two
    // such events.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::optional<double> ControlTrack::value_at(double timestamp) const
{
    // This finds the first entry strictly after timestamp, and the entry before it is the latest
    // one at or before it. A time before the first entry has no value.
    const auto after = std::upper_bound(m_entries.begin(), m_entries.end(), timestamp,
                                        [](double t, const auto &entry) { return t < entry.first; });
    if (after == m_entries.begin())
        return std::nullopt;
    return std::prev(after)->second;
}

ReplaySampleBuilder::ReplaySampleBuilder(const std::vector<ArtisanControlEvent> &control_events)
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
    // Each track is sorted once after all events are added, because value_at's binary search needs
    // ascending times.
    for (auto *track : {&m_power, &m_drum, &m_damper, &m_air_set})
        track->sort();
}

void ReplaySampleBuilder::set_reference(const ArtisanCurvePoint *point)
{
    m_reference_time = point != nullptr ? point->timestamp : 0;
    m_reference_bt = point != nullptr ? point->bt : 0;
    m_reference_et = point != nullptr ? point->et : 0;
}

RoastDataEvent ReplaySampleBuilder::build(const ArtisanCurvePoint &point)
{
    RoastDataEvent sample;
    sample.session_id = "replay";
    sample.timestamp = point.timestamp;
    sample.bt = point.bt;
    sample.et = point.et;
    sample.air_ror = 0;
    const double elapsed = point.timestamp - m_reference_time;
    // A point less than half a second after the reference gets no rate, which avoids dividing by a
    // tiny or zero interval. The reference still moves to this point.
    if (elapsed > 0.5) {
        sample.ror = rate_of_rise(point.bt, m_reference_bt, elapsed);
        sample.air_ror = rate_of_rise(point.et, m_reference_et, elapsed);
    }
    set_reference(&point);

    const auto power = m_power.value_at(point.timestamp);
    const auto drum = m_drum.value_at(point.timestamp);
    const auto damper = m_damper.value_at(point.timestamp);
    const auto air_set = m_air_set.value_at(point.timestamp);
    sample.power = power;
    sample.drum_speed = drum;
    // The damper value is reported as the sample's pressure.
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
    return sample;
}

}  // namespace quelvane
