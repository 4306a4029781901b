#pragma once

#include "roasting/units.h"
#include "stores/general_settings_store.h"

#include <optional>

namespace quelvane::ui {

/// How a typed temperature setting converts: an absolute temperature (a threshold, a phase bound)
/// or a difference (a drop below a peak), with the bounds it must keep, both in °C.
struct TemperatureField
{
    bool difference = false;
    double min_celsius = 0;
    double max_celsius = 0;
};

/// The crossing thresholds of the detector and the phase bounds: 0 … 300 °C.
inline constexpr TemperatureField absolute_temperature{false, 0, 300};
/// The drops below a peak that mark charge and drop: 0.1 … 50 °C.
inline constexpr TemperatureField temperature_drop{true, 0.1, 50};

/// The value as shown in `unit`, one decimal.
double shown_value(double celsius, const TemperatureField &field, TemperatureUnit unit);
/// The typed value in °C; nothing when it is not a number or lies outside the field's bounds.
std::optional<double> typed_value(double shown, const TemperatureField &field, TemperatureUnit unit);
/// The field's bounds in `unit`, for the spin box's range.
std::pair<double, double> shown_range(const TemperatureField &field, TemperatureUnit unit);

/// A phase whose bounds can be drawn: both within 0 … 300 °C, min below max, a "#rrggbb" colour.
bool phase_is_valid(const PhaseRange &phase);

}  // namespace quelvane::ui
