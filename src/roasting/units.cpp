/*
 * Converts between the °C values the program holds and the unit the user picks, formats
 * temperatures and times for display, and parses entered time settings and RoR periods. Absolute
 * temperatures convert with the 32-degree offset, while differences and rates use only the 9/5
 * scale. The formatters return "-" for an absent or non-finite value instead of a number.
 */
#include "roasting/units.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quelvane {

TemperatureUnit temperature_unit_from_string(std::string_view text)
{
    // The comparison is exact and case-sensitive, so "Fahrenheit", an empty string or any other
    // text gives Celsius.
    return text == "fahrenheit" ? TemperatureUnit::fahrenheit : TemperatureUnit::celsius;
}

std::string_view to_string(TemperatureUnit unit)
{
    return unit == TemperatureUnit::fahrenheit ? "fahrenheit" : "celsius";
}

double to_display_temperature(double celsius, TemperatureUnit unit)
{
    // For example, 200 °C becomes 200 × 9 / 5 + 32 = 392 °F.
    return unit == TemperatureUnit::fahrenheit ? celsius * 9 / 5 + 32 : celsius;
}

double from_display_temperature(double value, TemperatureUnit unit)
{
    // This is the inverse of to_display_temperature: 392 °F becomes (392 − 32) × 5 / 9 = 200 °C.
    return unit == TemperatureUnit::fahrenheit ? (value - 32) * 5 / 9 : value;
}

double to_display_delta(double celsius_delta, TemperatureUnit unit)
{
    // A rise of 10 °C/min shows as 18 °F/min; adding the 32 offset here would be wrong for a
    // difference.
    return unit == TemperatureUnit::fahrenheit ? celsius_delta * 9 / 5 : celsius_delta;
}

double from_display_delta(double value, TemperatureUnit unit)
{
    return unit == TemperatureUnit::fahrenheit ? value * 5 / 9 : value;
}

std::string_view unit_label(TemperatureUnit unit)
{
    return unit == TemperatureUnit::fahrenheit ? "°F" : "°C";
}

std::string format_temperature(std::optional<double> celsius, TemperatureUnit unit, int decimals)
{
    if (!celsius || !std::isfinite(*celsius))
        return "-";
    char text[64];
    // A negative decimals count is clamped to 0, because %.*f takes the precision as an int
    // argument.
    std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals, to_display_temperature(*celsius, unit));
    return std::string(text) + " " + std::string(unit_label(unit));
}

std::string format_roast_time(double seconds)
{
    const bool negative = seconds < 0;
    // Whole seconds are taken by flooring the magnitude, so 75.9 gives 75, which prints as "1:15".
    // The minutes are not zero-padded.
    const auto whole = static_cast<long long>(std::floor(std::fabs(seconds)));
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld:%02lld", negative ? "-" : "", whole / 60, whole % 60);
    return text;
}

std::string format_duration(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return "-";
    // llround rounds halves away from zero: 79.6 → 80 → "01:20". The minutes are padded to two
    // digits but can run longer, so 6000 s gives "100:00".
    const long long whole = std::llround(*seconds);
    const long long magnitude = whole < 0 ? -whole : whole;
    char text[48];
    std::snprintf(text, sizeof text, "%s%02lld:%02lld", whole < 0 ? "-" : "", magnitude / 60, magnitude % 60);
    return text;
}

std::optional<double> parse_time_setting(std::string_view text)
{
    // Only a leading '-' counts as a sign; it is stripped before the "mm:ss" shape is checked.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // After any sign, the text must be exactly five characters with ':' in the middle, so "1:05"
    // and "01:05 " are rejected.
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    int minutes = 0;
    int seconds = 0;
    const auto digits = [](std::string_view part, int &out) {
        if (part.size() != 2 || !std::isdigit(static_cast<unsigned char>(part[0]))
            || !std::isdigit(static_cast<unsigned char>(part[1])))
            return false;
        // The isdigit check casts to unsigned char so that non-ASCII bytes stay in its defined
        // range. Each part therefore reads as 00–99.
        out = (part[0] - '0') * 10 + (part[1] - '0');
        return true;
    };
    // Seconds of 60 or more are rejected ("01:75"), while minutes may run up to 99: "99:59" → 5999
    // s, and "-01:30" → −90.
    if (!digits(text.substr(0, 2), minutes) || !digits(text.substr(3, 2), seconds) || seconds >= 60)
        return std::nullopt;
    const double total = minutes * 60 + seconds;
    return negative ? -total : total;
}

int parse_ror_period(std::string_view text)
{
    int value = 0;
    // from_chars reads only the leading integer, so "20s" gives 20. A leading blank or '+', or a
    // value too large for int, gives an error and so the default of 20. "-5" parses as −5.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return 20;
    return value;
}

}  // namespace quelvane
