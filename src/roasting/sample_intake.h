#pragma once

#include "lib/json.h"
#include "lib/roast_data_event.h"
#include "roasting/control_change_tracker.h"
#include "roasting/input_filter.h"
#include "roasting/monotonic_clock.h"
#include "roasting/roast_state.h"
#include "roasting/roasting_settings.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace quelvane {

/// Where a sample comes from: a log replay's carry a "replay…" session id, everything else is the roaster's.
RoastSource sample_origin(const RoastDataEvent &sample);

/// The intake of live samples: filters each one, places it on the roast timeline of `state` and,
/// while recording, appends it, derives control events, runs the detector and restarts the timeline
/// when the beans are charged. One sample at a time, on one thread.
class SampleIntake
{
public:
    SampleIntake(RoastState &state, const MonotonicClock &clock, DiagnosticSink diagnostics = {});

    void set_settings(const RoastingSettings &settings) { m_settings = settings; }
    /// The active roaster's control command map (null for none): its sliders narrow the channel ranges.
    void set_control_command_map(const Json &command_map);
    /// Where recorded live points go while a live handoff runs (empty: nowhere). Its failures are its own.
    void set_handoff_sender(std::function<void(const DataPoint &)> sender) { m_handoff = std::move(sender); }

    /// Takes one "roasting:data" sample.
    void receive(const RoastDataEvent &sample);
    /// The roaster went away: no latest point, fresh filters and control readings.
    void connection_lost();

    /// True while the charge reset may still restart the timeline in this recording.
    bool charge_reset_armed() const { return m_charge_reset_armed; }
    /// How often the timeline was restarted at charge in this recording.
    int charge_resets() const { return m_charge_resets; }

private:
    struct Peak
    {
        double bt = 0;
        double et = 0;
    };

    DataPoint filtered_point(const RoastDataEvent &sample, bool replay, double time);
    void receive_replay(DataPoint point);
    void record(const DataPoint &point, bool detect);
    /// Restarts the timeline when BT falls by the charge delta from its peak; true when it did.
    bool charge_reset(const RoastDataEvent &sample, const DataPoint &point);
    void discharge_note();
    void log(std::string_view line) const;
    void log_first_sample(const RoastDataEvent &sample, const DataPoint &sanitized);

    RoastState &m_state;
    const MonotonicClock &m_clock;
    DiagnosticSink m_diagnostics;
    RoastingSettings m_settings;
    ChannelRanges m_ranges;
    InputFilterState m_filter;
    ControlChangeTracker m_controls;
    std::function<void(const DataPoint &)> m_handoff;

    std::uint64_t m_samples = 0;
    std::optional<MonotonicClock::time_point> m_last_receipt;
    std::uint64_t m_recording_seen = 0;  // the recording the charge reset was armed for
    bool m_charge_reset_armed = false;
    int m_charge_resets = 0;
    std::optional<Peak> m_peak;
    std::optional<MonotonicClock::time_point> m_discharge_quiet_until;
};

}  // namespace quelvane
