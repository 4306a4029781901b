/*
 * Turns each poll result into the events an acquisition loop publishes and decides when that loop
 * should stop. `on_read_failed` counts consecutive failures. `on_read` builds a roast data sample
 * from sensor blocks, reports recovery, runs data-health checks that can end the loop, holds
 * temperature spikes and computes rates of rise against the previous sample. The failure and
 * data-fault counters, the valid-reading flag and the previous timestamp and temperatures carry
 * over between calls, so calls must come in poll order.
 */
#include "serial/reader_loop_state.h"

#include <algorithm>
#include <cmath>

namespace quelvane {

namespace {

// The error status goes out once, when the count reaches exactly 3; the loop stops from the 10th
// failure on.
constexpr std::uint32_t failures_before_error = 3;
constexpr std::uint32_t failures_before_stop = 10;
// A BT or ET above 50 marks a reading as valid, and only a previous value above 50 has its spikes
// held.
constexpr double valid_reading = 50.0;
constexpr double spike_ratio = 0.3;
constexpr double min_ror_interval = 0.5;  // seconds
// Rates of rise are clamped to ±100 per minute.
constexpr double ror_limit = 100.0;

bool implausible(const std::optional<double> &value)
{
    // An absent value is never implausible; present values above 10000 or below -1000 are.
    return value && (*value > 10000.0 || *value < -1000.0);
}

double hold_spike(double value, double previous)
{
    // With previous 200, a value of 270 changes by 35% and 200 is kept, while 250 (25%) passes. A
    // value of 0 or below is never held, so a drop to zero still shows.
    if (previous > valid_reading && value > 0 && std::abs(value - previous) / previous > spike_ratio)
        return previous;
    return value;
}

double rate_of_rise(double value, double previous, double dt)
{
    // The fresh state holds 0, so the first reading gives a rate of 0 instead of a jump from zero.
    if (previous <= 0)
        return 0;
    // Per second times 60 gives per minute: 150 to 152 over 1 s is 120, clamped to 100.
    return std::clamp((value - previous) / dt * 60.0, -ror_limit, ror_limit);
}

}  // namespace

std::optional<double> find_sensor(const std::vector<DbBlock> &blocks, std::string_view preferred,
                                  std::string_view other)
{
    // The preferred key is searched in every block before the other key is tried at all.
    for (const auto key : {preferred, other})
        for (const auto &block : blocks)
            if (auto value = block.get(key))
                return value;
    return std::nullopt;
}

Event ReaderLoopState::status(std::string_view status, const std::string &message) const
{
    return Event{std::string(roasting_status_event), roasting_status_payload(status, message)};
}

PollOutcome ReaderLoopState::on_read_failed(const AppError &error)
{
    PollOutcome outcome;
    ++m_read_failures;
    if (m_read_failures == failures_before_error)
        outcome.events.push_back(status("error", m_label + " communication lost: " + error.display()));
    // The counter is not reset here; only a successful read clears it.
    if (m_read_failures >= failures_before_stop) {
        outcome.events.push_back(status("disconnected", m_label + " reader stopped after sustained failures"));
        outcome.stop = true;
    }
    return outcome;
}

PollOutcome ReaderLoopState::on_read(double timestamp, std::optional<std::vector<DbBlock>> blocks)
{
    PollOutcome outcome;
    RoastDataEvent sample;
    sample.session_id = "live";
    sample.timestamp = timestamp;
    if (blocks) {
        sample.bt = find_sensor(*blocks, "bean", "bt").value_or(0.0);
        sample.et = find_sensor(*blocks, "air", "et").value_or(0.0);
        sample.power = find_sensor(*blocks, "burner", "power");
        sample.drum_speed = find_sensor(*blocks, "drum", "drumSpeed");
        sample.airflow = find_sensor(*blocks, "damper_per", "airflow");
        sample.pressure = find_sensor(*blocks, "damper", "pressure");
    }

    // `m_read_failures` still holds the count from before this success, so recovery is announced
    // only after the error status was sent.
    if (m_read_failures >= failures_before_error)
        outcome.events.push_back(status("connected", m_label + " communication recovered"));

    // Data checks: a link that answers with zeros or nonsense after good readings has lost its
    // source; both checks count on one counter.
    const bool both_zero = sample.bt == 0 && sample.et == 0;
    // A valid reading clears the shared fault counter, so only faults with no valid reading
    // between them add up.
    if (sample.bt > valid_reading || sample.et > valid_reading) {
        m_had_valid = true;
        m_data_faults = 0;
    } else if (m_had_valid && both_zero) {
        if (++m_data_faults >= 3) {
            outcome.events.push_back(status("error", m_label + " data lost: BT/ET dropped to 0 after valid readings"));
            outcome.stop = true;
            return outcome;
        }
    }
    // This check increments the same counter, so one all-zero sample after valid readings that
    // also has an implausible value counts twice.
    if (both_zero && (implausible(sample.power) || implausible(sample.drum_speed) || implausible(sample.pressure)
                      || implausible(sample.airflow))) {
        // Returning early leaves the failure count and previous values as they were.
        if (++m_data_faults > 2) {
            outcome.events.push_back(status("disconnected", m_label + " garbage data detected — triggering reconnect"));
            outcome.stop = true;
            return outcome;
        }
    }

    // The comparison uses the previous published values, which may themselves be held ones.
    sample.bt = hold_spike(sample.bt, m_previous_bt);
    sample.et = hold_spike(sample.et, m_previous_et);

    // On the first sample the previous timestamp is 0, so `dt` is the timestamp itself.
    const double dt = timestamp - m_previous_timestamp;
    sample.ror = 0;
    sample.air_ror = 0.0;
    // Intervals of 0.5 s or less give a rate of 0 rather than dividing by a tiny `dt`.
    if (dt > min_ror_interval) {
        sample.ror = rate_of_rise(sample.bt, m_previous_bt, dt);
        sample.air_ror = rate_of_rise(sample.et, m_previous_et, dt);
    }
    sample.db_blocks = std::move(blocks);

    Json payload;
    to_json(payload, sample);
    outcome.events.push_back(Event{std::string(roasting_data_event), std::move(payload)});
    // State advances only when a data event is published; the early stops above skip it.
    m_read_failures = 0;
    m_previous_timestamp = timestamp;
    m_previous_bt = sample.bt;
    m_previous_et = sample.et;
    return outcome;
}

}  // namespace quelvane
