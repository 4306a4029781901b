/*
 * Turns one system clock reading into the two strings the session commands store: a UTC time stamp
 * in whole seconds and a batch id built from the same instant. Both round down to whole seconds
 * with floor, so an instant before 1970 still gets a nanosecond part between 0 and 999,999,999 and
 * never a negative one.
 */
#include "db/session_clock.h"

#include <cstdint>
#include <cstdio>

namespace quelvane {

namespace {

struct SplitTime
{
    std::int64_t seconds;      // since 1970-01-01 UTC
    std::uint64_t nanoseconds;  // within that second, 0 to 999,999,999
};

SplitTime split(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto since_epoch = duration_cast<nanoseconds>(when.time_since_epoch());
    // floor is used rather than a truncating cast. For -1.5 s it gives -2 s, which leaves
    // 500,000,000 ns as the remainder.
    const auto whole = floor<seconds>(since_epoch);
    return {whole.count(), static_cast<std::uint64_t>((since_epoch - whole).count())};
}

}  // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto whole = floor<seconds>(when);
    const auto day = floor<days>(whole);
    const year_month_day date(day);
    const hh_mm_ss time(whole - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u" "T%02d:%02d:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

std::string session_id(std::chrono::system_clock::time_point when)
{
    const auto [s, n] = split(when);
    // A negative second count wraps to a large unsigned value here, so the first group of the id
    // is always plain hex digits, with no sign.
    const auto seconds = static_cast<std::uint64_t>(s);
    const std::uint64_t millis = n / 1'000'000;
    const std::uint64_t low = n & 0xFFF;
    const std::uint64_t variant = ((n >> 12) & 0x3FFF) | 0x8000;
    // The multiplication wraps modulo 2⁶⁴ before the mask is applied. That does not change the low
    // 32 bits, so the result still equals the true total modulo 2³².
    const std::uint64_t tail = (seconds * 1'000'000'000ULL + n) & 0xFFFF'FFFFULL;
    char text[64];
    std::snprintf(text, sizeof text, "%llx-%04llx-4%03llx-%04llx-%012llx", static_cast<unsigned long long>(seconds),
                  static_cast<unsigned long long>(millis), static_cast<unsigned long long>(low),
                  static_cast<unsigned long long>(variant), static_cast<unsigned long long>(tail));
    return text;
}

}  // namespace quelvane
