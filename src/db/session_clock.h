#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace quelvane {

/// Where the session commands read the time; tests hand in a fixed one.
using SessionClock = std::function<std::chrono::system_clock::time_point()>;

/// "2024-03-01T10:00:00Z": UTC, whole seconds, always 20 characters for years 1000 to 9999.
std::string utc_timestamp(std::chrono::system_clock::time_point when);

/// A batch id in the shape of a version-4 UUID, derived from the clock alone:
/// seconds in hex - milliseconds - "4" and the low 12 bits of the nanoseconds - 8|9|a|b and the
/// next 14 bits - (seconds × 10⁹ + nanoseconds) mod 2³² in 12 digits.
std::string session_id(std::chrono::system_clock::time_point when);

}  // namespace quelvane
