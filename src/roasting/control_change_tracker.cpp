/*
 * Compares four setpoint readings of each data point with those of the previous point and reports
 * each change of at least threshold as a control event.
 */
#include "roasting/control_change_tracker.h"

#include <cmath>

namespace quelvane {

namespace {

template <class T>
std::optional<double> either(const std::optional<T> &first, const std::optional<T> &second)
{
    // The first source is used when present, else the second.
    return first ? first : second;
}

}  // namespace

std::vector<ControlEvent> ControlChangeTracker::derive(const DataPoint &point)
{
    // The array index is the control type code: damper 0, drum 1, air 2, burner 3.
    const std::optional<double> readings[] = {
        either(point.block_value("damper_set"), point.pressure),
        either(point.drum_speed, point.block_value("drum")),
        point.block_value("air_set"),
        either(point.block_value("burner_set"), point.power),
    };
    std::optional<double> *previous[] = {&m_damper, &m_drum, &m_air_set, &m_power};
    std::vector<ControlEvent> events;
    for (int type = 0; type < 4; ++type) {
        const auto &now = readings[type];
        auto &before = *previous[type];
        if (now && before && std::fabs(*now - *before) >= threshold)
            events.push_back(make_control_event(point.timestamp, type, *now));
        // Storing an absent reading too means the first reading after a gap only sets a baseline
        // and raises no event.
        before = now;
    }
    return events;
}

}  // namespace quelvane
