#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

/// Temperatures are held, stored and compared in °C; these convert for display and entry only.
enum class TemperatureUnit { celsius, fahrenheit };

/// "celsius" or "fahrenheit"; anything else reads as Celsius.
TemperatureUnit temperature_unit_from_string(std::string_view text);
std::string_view to_string(TemperatureUnit unit);

double to_display_temperature(double celsius, TemperatureUnit unit);
double from_display_temperature(double value, TemperatureUnit unit);
/// A temperature difference or rate of rise (no offset, only the scale).
double to_display_delta(double celsius_delta, TemperatureUnit unit);
double from_display_delta(double value, TemperatureUnit unit);
/// "°C" or "°F".
std::string_view unit_label(TemperatureUnit unit);
/// "-" for a missing or non-finite value, else the converted value with `decimals` decimals, a
/// blank and the unit label ("392.0 °F").
std::string format_temperature(std::optional<double> celsius, TemperatureUnit unit, int decimals = 1);

/// Roast time as minutes ":" two-digit seconds of the whole seconds, "-" before negative values:
/// 75.9 → "1:15", -5 → "-0:05".
std::string format_roast_time(double seconds);
/// A stored figure's duration (a batch's roasting or development time, a phase, an event's time) as
/// two-digit minutes ":" two-digit seconds, rounded to the nearest second: 79.6 → "01:20", -5 →
/// "-00:05", "-" when absent or not finite. Every view of a batch shows its figures this one way.
std::string format_duration(std::optional<double> seconds);
/// A time setting "mm:ss" or "-mm:ss" (two-digit seconds below 60) as seconds; nothing when the text
/// does not have that form.
std::optional<double> parse_time_setting(std::string_view text);
/// The RoR period text ("20s" or "20"): its leading whole number, 20 when there is none.
int parse_ror_period(std::string_view text);

}  // namespace quelvane
