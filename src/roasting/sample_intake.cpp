#include "roasting/sample_intake.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

namespace quelvane {

namespace {

std::optional<double> elapsed_for(double time)
{
    if (time < 0)
        return std::nullopt;
    return std::floor(time);
}

Json ranges_json(const ChannelRanges &ranges)
{
    Json json = Json::object();
    const std::pair<const char *, ExtraChannel> channels[] = {{"power", ExtraChannel::power},
                                                              {"airflow", ExtraChannel::airflow},
                                                              {"drumSpeed", ExtraChannel::drum_speed},
                                                              {"pressure", ExtraChannel::pressure}};
    for (const auto &[name, channel] : channels)
        json[name] = {{"min", ranges[channel].min}, {"max", ranges[channel].max}};
    return json;
}

std::string text_of(std::optional<double> value)
{
    if (!value)
        return "null";
    std::ostringstream out;
    out << *value;
    return out.str();
}

}  // namespace

SampleIntake::SampleIntake(RoastState &state, const MonotonicClock &clock, DiagnosticSink diagnostics)
    : m_state(state), m_clock(clock), m_diagnostics(std::move(diagnostics))
{
}

void SampleIntake::set_control_command_map(const Json &command_map)
{
    m_ranges = channel_ranges_from_command_map(command_map).over(ChannelRanges{});
}

void SampleIntake::connection_lost()
{
    m_state.set_latest_point(std::nullopt);
    m_filter = InputFilterState();
    m_controls.reset();
}

void SampleIntake::log(std::string_view line) const
{
    if (m_diagnostics)
        m_diagnostics(line);
}

void SampleIntake::log_first_sample(const RoastDataEvent &sample, const DataPoint &sanitized)
{
    log("[useRoastingData] raw point: " + Json(sample).dump());
    log("[useRoastingData] channelRanges: " + ranges_json(m_ranges).dump());
    log("[useRoastingData] after sanitize: power=" + text_of(sanitized.power) + " airflow="
        + text_of(sanitized.airflow) + " drumSpeed=" + text_of(sanitized.drum_speed)
        + " pressure=" + text_of(sanitized.pressure));
}

DataPoint SampleIntake::filtered_point(const RoastDataEvent &sample, bool replay, double time)
{
    if (replay)
        return make_data_point(sanitize_extras(sample, m_ranges), time);
    RoastDataEvent filtered = sample;
    const auto temperatures = filter_temperatures(sample.bt, sample.et, m_filter, m_settings.filter_options());
    filtered.bt = temperatures.bt;
    filtered.et = temperatures.et;
    return make_data_point(sanitize_extras(std::move(filtered), m_ranges, &m_filter), time);
}

RoastSource sample_origin(const RoastDataEvent &sample)
{
    return sample.session_id.rfind("replay", 0) == 0 ? RoastSource::replay : RoastSource::roaster;
}

void SampleIntake::receive(const RoastDataEvent &sample)
{
    // A roast has one source: a roaster that reconnects during a replay, or the last samples of a
    // replay that was just stopped, must not become points of the roast being recorded.
    const RoastSource origin = sample_origin(sample);
    if (!m_state.session().takes(origin))
        return;
    ++m_samples;
    const auto now = m_clock.now();
    const auto previous_receipt = m_last_receipt;
    m_last_receipt = now;

    const bool replay = origin == RoastSource::replay;
    if (m_state.is_roasting() && m_state.recording_number() != m_recording_seen) {
        // A new recording: the charge reset may restart its timeline until it has a charge.
        m_recording_seen = m_state.recording_number();
        m_charge_reset_armed = true;
        m_charge_resets = 0;
        m_peak.reset();
    }

    DataPoint point = filtered_point(sample, replay, sample.timestamp);
    if (m_samples % 30 == 0) {
        std::size_t blocks = sample.db_blocks ? sample.db_blocks->size() : 0;
        log("[useRoastingData] heartbeat #" + std::to_string(m_samples) + " bt=" + text_of(sample.bt)
            + " et=" + text_of(sample.et) + " power=" + text_of(sample.power) + " drum="
            + text_of(sample.drum_speed) + " pressure=" + text_of(sample.pressure)
            + " dbBlocks=" + std::to_string(blocks));
    }
    if (m_samples == 1)
        log_first_sample(sample, point);

    const bool recording = m_state.is_roasting();
    if (!recording && !m_state.is_counting_down()) {
        if (m_state.is_standby()) {
            if (!m_state.data_offset())
                m_state.set_data_offset(sample.timestamp);
            point.timestamp = sample.timestamp - *m_state.data_offset();
            m_state.add_data_point(std::move(point));
        } else {
            m_state.set_latest_point(std::move(point));
        }
        return;
    }

    if (replay) {
        receive_replay(std::move(point));
        return;
    }

    if (!m_state.data_offset()) {
        // The first recorded sample starts from fresh filters, so nothing from before the recording
        // is blended into it.
        m_filter = InputFilterState();
        m_peak.reset();
        point = filtered_point(sample, false, 0);
        const double offset = sample.timestamp + (recording ? 0 : m_state.initial_countdown_seconds());
        m_state.set_data_offset(offset);
        point.timestamp = sample.timestamp - offset;
        if (recording && sample.bt > 0)
            m_peak = Peak{point.bt, point.et};
        record(point, recording);
        return;
    }

    double time = sample.timestamp - *m_state.data_offset();
    const auto &points = m_state.points();
    if (!points.empty() && time <= points.back().timestamp) {
        // The back end's clock started again (a reconnection): the roast went on for as long as no
        // samples came, so the new point lands that much after the last one.
        double gap = 1;
        if (previous_receipt)
            gap = std::max(1.0, std::chrono::duration<double>(now - *previous_receipt).count());
        time = points.back().timestamp + gap;
        m_state.set_data_offset(sample.timestamp - time);
        point.timestamp = time;
        record(point, recording);
        if (m_handoff)
            m_handoff(m_state.points().back());
        return;
    }

    point.timestamp = time;
    if (recording && charge_reset(sample, point))
        point.timestamp = 0;
    record(point, recording);
    if (recording)
        discharge_note();
    if (m_handoff)
        m_handoff(m_state.points().back());
}

void SampleIntake::receive_replay(DataPoint point)
{
    // A replayed log's own times are the timeline; its samples are taken as they are apart from the
    // range check, and its marks arrive as pending events.
    if (!m_state.data_offset())
        m_state.set_data_offset(0);
    const double time = point.timestamp;
    m_state.add_data_point(std::move(point), elapsed_for(time));
    m_state.detect(m_state.points().back());
    m_state.apply_replay_pending(time);
}

void SampleIntake::record(const DataPoint &point, bool detect)
{
    m_state.add_data_point(point, elapsed_for(point.timestamp));
    if (detect)
        m_state.detect(point);
    // Control changes are read from every recorded point, countdown included.
    for (auto &event : m_controls.derive(point))
        m_state.add_control_event(std::move(event));
}

bool SampleIntake::charge_reset(const RoastDataEvent &sample, const DataPoint &point)
{
    if (m_state.events().has(EventType::charge))
        m_charge_reset_armed = false;
    if (!m_charge_reset_armed || !m_state.event_settings().auto_detect.charge || !(sample.bt > 0))
        return false;

    // The peak follows the filtered BT, the curve that is recorded, so a lone spike cannot fake a
    // charge; the raw reading only rules out sensor dropouts.
    if (!m_peak || point.bt > m_peak->bt)
        m_peak = Peak{point.bt, point.et};
    if (m_peak->bt - point.bt < m_state.event_settings().charge_drop_delta)
        return false;

    log("[chargeDetect] BT drop detected during recording, resetting timer to 0:00");
    const Peak peak = *m_peak;
    m_state.set_data_offset(sample.timestamp);
    m_state.clear_data_points();
    m_state.reset_detector();
    // The fall is the charge: it is marked where the timeline now starts, with the temperatures the
    // beans met, and the detector carries on from there towards the turning point.
    m_state.add_event(make_event(EventType::charge, 0, peak.bt, peak.et, true));
    m_peak.reset();
    m_charge_reset_armed = false;
    ++m_charge_resets;
    return true;
}

void SampleIntake::discharge_note()
{
    if (!m_settings.discharge_detection_enabled || !m_state.events().has(EventType::drop))
        return;
    const auto now = m_clock.now();
    if (m_discharge_quiet_until && now < *m_discharge_quiet_until)
        return;
    log("[dischargeDetect] DROP detected (auto-stop disabled, user must stop manually)");
    m_discharge_quiet_until = now + std::chrono::duration_cast<MonotonicClock::time_point::duration>(
                                        std::chrono::duration<double>(m_settings.discharge_detection_countdown));
}

}  // namespace quelvane
