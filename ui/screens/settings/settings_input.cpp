/*
 * Converts temperature settings between the stored °C and the display unit, rounds displayed
 * values to one decimal and turns down typed values outside a field's bounds; it also checks
 * whether a phase range can be drawn.
 */
#include "screens/settings/settings_input.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {

double shown_value(double celsius, const TemperatureField &field, TemperatureUnit unit)
{
    const double shown = field.difference ? to_display_delta(celsius, unit) : to_display_temperature(celsius, unit);
    // Keeps one decimal, so a shown 12.34 becomes 12.3.
    return std::round(shown * 10) / 10;
}

std::optional<double> typed_value(double shown, const TemperatureField &field, TemperatureUnit unit)
{
    if (!std::isfinite(shown))
        return std::nullopt;
    const double celsius = field.difference ? from_display_delta(shown, unit) : from_display_temperature(shown, unit);
    // A small allowance: the bound shown in °F with one decimal converts back a hair outside it.
    constexpr double slack = 0.05;
    // A value within 0.05 °C of a bound is clamped onto that bound: with a maximum of 300, 300.04
    // gives 300, while 300.06 gives nothing.
    if (celsius < field.min_celsius - slack || celsius > field.max_celsius + slack)
        return std::nullopt;
    return std::clamp(celsius, field.min_celsius, field.max_celsius);
}

std::pair<double, double> shown_range(const TemperatureField &field, TemperatureUnit unit)
{
    return {shown_value(field.min_celsius, field, unit), shown_value(field.max_celsius, field, unit)};
}

bool phase_is_valid(const PhaseRange &phase)
{
    const auto in_range = [](double v) {
        return std::isfinite(v) && v >= absolute_temperature.min_celsius && v <= absolute_temperature.max_celsius;
    };
    static const auto hex = [](const QString &c) {
        // Accepts only "#" followed by six hex digits, so "#fff" or "red" fail the length check.
        return c.size() == 7 && c.startsWith(QLatin1Char('#')) && QColor::isValidColorName(c);
    };
    return in_range(phase.min) && in_range(phase.max) && phase.min < phase.max && hex(phase.color);
}

}  // namespace quelvane::ui
