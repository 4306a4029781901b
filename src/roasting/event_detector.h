#pragma once

#include "roasting/data_point.h"
#include "roasting/event_settings.h"
#include "roasting/roast_event.h"

#include <limits>
#include <optional>

namespace quelvane {

/// Marks charge, turning point, dry end, first and second crack and drop from the recorded points of
/// one roast. Each roast owns its own detector. It reads the recorded (filtered) BT and ET, the values
/// the chart shows and the events store, so a marked event always sits on the drawn curve.
class EventDetector
{
public:
    /// Looks at the next recorded point and adds the events it marks to `events` (automatic).
    void detect(const DataPoint &point, const EventSettings &settings, RoastEventList &events);
    /// Forgets everything: the next point starts the tracking afresh.
    void reset() { *this = EventDetector(); }
    /// After `type` was removed by hand: its tracking restarts from the latest point seen, so the
    /// detector does not mark it again at once from the peak or minimum it had kept.
    void rearm(EventType type);

private:
    struct Reading
    {
        double time = 0;
        double bt = 0;
        double et = 0;
    };
    static constexpr double inf = std::numeric_limits<double>::infinity();

    Reading m_peak{0, -inf, 0};             // highest BT before charge
    Reading m_min_after_charge{0, inf, 0};  // lowest BT after charge
    int m_rising_count = 0;
    double m_prev_bt = -inf;
    Reading m_peak_after_fc{0, -inf, 0};
    double m_prev_ref = -inf;
    std::optional<Reading> m_last;
};

}  // namespace quelvane
