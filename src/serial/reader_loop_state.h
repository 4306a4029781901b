#pragma once

#include "lib/app_error.h"
#include "lib/event_bus.h"
#include "lib/roast_data_event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {

/// What the acquisition loop does after one poll: the events to publish, in order, and whether the
/// loop ends.
struct PollOutcome
{
    std::vector<Event> events;
    bool stop = false;
};

/// The part of the acquisition loop that follows the read step: link and data health, spike hold,
/// rates of rise and the sample itself. It never touches a socket, so every rule is testable with
/// plain values.
class ReaderLoopState
{
public:
    /// `label` ("S7" or "Modbus") starts every status message.
    explicit ReaderLoopState(std::string label) : m_label(std::move(label)) {}

    /// A read step that failed.
    PollOutcome on_read_failed(const AppError &error);
    /// A read step that succeeded; `blocks` is absent when a Modbus loop has no map. `timestamp` is
    /// the poll's start, in seconds since the loop started.
    PollOutcome on_read(double timestamp, std::optional<std::vector<DbBlock>> blocks);

    std::uint32_t read_failures() const { return m_read_failures; }
    std::uint32_t data_faults() const { return m_data_faults; }

private:
    Event status(std::string_view status, const std::string &message) const;

    std::string m_label;
    std::uint32_t m_read_failures = 0;
    std::uint32_t m_data_faults = 0;
    bool m_had_valid = false;
    double m_previous_timestamp = 0;
    double m_previous_bt = 0;
    double m_previous_et = 0;
};

/// Looks up a sensor value for a fixed sample field: `preferred` in every block first, then
/// `other`; among blocks the first holding the key wins.
std::optional<double> find_sensor(const std::vector<DbBlock> &blocks, std::string_view preferred,
                                  std::string_view other);

}  // namespace quelvane
