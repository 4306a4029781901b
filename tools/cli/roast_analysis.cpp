/*
 * Runs an imported roast log through the same sample intake and roast state that the live path
 * uses, with a clock driven by the log's own timestamps, and reports the resulting events, figures
 * and phases as JSON. In replay mode the log's marks and control events are queued on the state
 * first; in live mode, detection alone decides the events. An optional series of per-point
 * readings and rates of rise follows the recorded points, including their restart after a charge
 * reset. Settings come from an optional JSON object merged over the defaults.
 */
#include "roast_analysis.h"

#include "replay/replay_sample_builder.h"
#include "roasting/rate_of_rise.h"
#include "roasting/roast_figures.h"
#include "roasting/stored_curve.h"
#include "roasting/roast_state.h"
#include "roasting/sample_intake.h"

#include <fstream>
#include <sstream>

namespace quelvane::cli {

namespace {

/// Stands still between samples and moves by the log's own gaps, as a roaster's samples would arrive.
class LogClock final : public MonotonicClock
{
public:
    time_point now() const override { return m_now; }
    // The first call only sets the baseline. Each later call advances by the gap to a later time
    // and ignores an equal or earlier one: 0, 2.5, 2.0, 3.0 moves now() by 2.5 s, then not at all,
    // then 0.5 s.
    void move_to(double seconds)
    {
        if (m_seconds && seconds > *m_seconds)
            m_now += std::chrono::duration_cast<time_point::duration>(std::chrono::duration<double>(seconds - *m_seconds));
        if (!m_seconds || seconds > *m_seconds)
            m_seconds = seconds;
    }

private:
    time_point m_now{};
    // The latest log time seen; empty before the first sample.
    std::optional<double> m_seconds;
};

// Maps a control event's type name to its code; any other name gives -1, which is passed on
// unchanged.
int control_type_code(const std::string &name)
{
    if (name == "damper")
        return 0;
    if (name == "drum")
        return 1;
    if (name == "air_set")
        return 2;
    if (name == "power")
        return 3;
    return -1;
}

// The log's marks as the replay bar queues them.
std::vector<PendingEvent> pending_events(const ImportArtisanResponse &log)
{
    // Charge is queued at time 0 whenever the log has a charge BT. A missing temperature becomes
    // 0, and a dry end is queued only with a positive BT.
    std::vector<PendingEvent> events;
    if (log.charge_bt)
        events.push_back({EventType::charge, 0, *log.charge_bt, log.charge_et.value_or(0)});
    if (log.turning_point_time)
        events.push_back({EventType::tp, *log.turning_point_time, log.tp_bt.value_or(0), 0});
    if (log.dry_end_time && log.dry_end_bt.value_or(0) > 0)
        events.push_back({EventType::dry_end, *log.dry_end_time, *log.dry_end_bt, 0});
    if (log.first_crack_time)
        events.push_back({EventType::fc_start, *log.first_crack_time, log.fc_bt.value_or(0), 0});
    if (log.drop_time)
        events.push_back({EventType::drop, *log.drop_time, log.drop_bt.value_or(0), 0});
    return events;
}

std::vector<ControlEvent> pending_control_events(const ImportArtisanResponse &log)
{
    std::vector<ControlEvent> events;
    for (const auto &event : log.control_events)
        events.push_back(make_control_event(event.timestamp, control_type_code(event.event_type), event.value));
    return events;
}

Json ror_json(const std::vector<DataPoint> &points, const RoastingSettings &settings, TemperatureField field)
{
    // BT uses software_bean_ror and ET uses air_ror_enabled; when the flag is off, the entry is
    // null.
    const bool enabled = field == TemperatureField::bt ? settings.software_bean_ror : settings.air_ror_enabled;
    if (!enabled)
        return nullptr;
    return optional_json(software_ror(points, settings.ror_period_seconds(), field, settings.base_smooth_window));
}

}  // namespace

Result<AnalysisSettings, std::string> analysis_settings_from_json(const Json &json)
{
    // An error from either section is returned as it is; a section that is absent keeps its
    // defaults.
    if (!json.is_object())
        return std::string("settings must be a JSON object");
    AnalysisSettings settings;
    if (json.contains("general")) {
        auto general = merge_roasting_settings(settings.general, json["general"]);
        if (!general.ok())
            return general.error();
        settings.general = general.value();
    }
    if (json.contains("events")) {
        auto events = merge_event_settings(settings.events, json["events"]);
        if (!events.ok())
            return events.error();
        settings.events = events.value();
    }
    return settings;
}

Result<AnalysisSettings, std::string> read_analysis_settings(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "Failed to read settings file: " + path.string();
    std::ostringstream text;
    text << in.rdbuf();
    // Parses without throwing: bad JSON yields a discarded value, which becomes an error text.
    const Json json = Json::parse(text.str(), nullptr, false);
    if (json.is_discarded())
        return "Failed to parse settings file: " + path.string();
    return analysis_settings_from_json(json);
}

Json analyze_roast(const ImportArtisanResponse &log, const std::string &file, AnalysisMode mode,
                   const AnalysisSettings &settings, bool with_series)
{
    // Time advances only with the log, so the intake's timing follows the recording rather than
    // the wall clock.
    LogClock clock;
    RoastState state;
    state.set_event_settings(settings.events);
    SampleIntake intake(state, clock);
    intake.set_settings(settings.general);

    const bool replay = mode == AnalysisMode::replay;
    (void)state.start_roasting(replay ? "replay-analysis" : "live-analysis",
                               replay ? RoastSource::replay : RoastSource::roaster);
    if (replay)
        state.set_replay_pending(pending_events(log), pending_control_events(log));

    ReplaySampleBuilder builder(log.control_events);
    Json series = Json::array();
    for (const auto &curve_point : log.curve_points) {
        RoastDataEvent sample = builder.build(curve_point);
        if (!replay)
            sample.session_id = "live";
        // The clock moves before receive so each sample is taken in at its own log time.
        clock.move_to(curve_point.timestamp);
        intake.receive(sample);
        if (!with_series)
            continue;
        // A charge reset starts the list again: the series follows the recorded points.
        const auto &points = state.points();
        // Keeps the series one entry shorter than the points before the append, so the two end up
        // equal. If a sample adds no point (5 points, 5 entries), the last entry is replaced; if a
        // charge reset leaves 1 point, every entry goes and one is appended.
        while (series.size() + 1 > points.size() && !series.empty())
            series.erase(series.size() - 1);
        if (points.empty())
            continue;
        const DataPoint &last = points.back();
        Json entry = Json::object();
        entry["time"] = last.timestamp;
        entry["bt"] = last.bt;
        entry["et"] = last.et;
        entry["btRor"] = ror_json(points, settings.general, TemperatureField::bt);
        entry["etRor"] = ror_json(points, settings.general, TemperatureField::et);
        series.push_back(std::move(entry));
    }
    (void)state.stop_roasting();

    // The stop: a roast without a drop ends at its last point.
    RoastEventList events = state.events();
    if (!state.points().empty()) {
        const DataPoint &last = state.points().back();
        add_closing_drop(events, last.timestamp, last.bt, last.et);
    }
    // The figures come from the copied list with any closing drop; the state's own event list is
    // left unchanged.
    const RoastFigures figures = compute_roast_figures(events);

    Json out = Json::object();
    out["file"] = file;
    out["mode"] = replay ? "replay" : "live";
    out["sourceUnit"] = log.source_unit;
    out["points"] = state.points().size();
    // The number of charge resets the intake made; in replay mode this should stay at zero.
    out["chargeResets"] = intake.charge_resets();
    Json event_list = Json::array();
    for (const auto &event : events.events())
        event_list.push_back(event_to_json(event));
    out["events"] = std::move(event_list);
    out["chargeTemp"] = optional_json(figures.charge_temp);
    out["dropTemp"] = optional_json(figures.drop_temp);
    out["dryEndTime"] = optional_json(figures.dry_end_time);
    out["dryEndTemp"] = optional_json(figures.dry_end_temp);
    out["firstCrackTime"] = optional_json(figures.first_crack_time);
    out["firstCrackTemp"] = optional_json(figures.first_crack_temp);
    out["roastingTime"] = optional_json(figures.roasting_time);
    out["developmentTime"] = optional_json(figures.development_time);
    out["developmentRatio"] = optional_json(figures.development_ratio);
    out["phases"] = figures.phases;
    if (with_series)
        out["series"] = std::move(series);
    return out;
}

}  // namespace quelvane::cli
