#pragma once

#include "roasting/device_writer.h"
#include "roasting/playback_context.h"
#include "roasting/setpoint_schedule.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quelvane {

/// Writes a loaded profile's setpoint schedule to the roaster as the roast runs: at most every
/// `interval` seconds of roast time, only values that changed (to 0.1), each clamped to its
/// command's range. A value counts as sent, and its control event is recorded, only once its write
/// succeeded; a failed one is tried again at the next send.
class SetpointScheduler
{
public:
    static constexpr double interval = 5;

    SetpointScheduler(DeviceWriter &writer, ControlEventSink record, OperatorNotice notice);

    /// Loads a schedule and switches the scheduler on with a clean memory.
    void load(SetpointSchedule schedule);
    /// Forgets the schedule and switches off; nothing more is written.
    void unload();
    bool loaded() const { return m_schedule.has_value(); }
    const SetpointSchedule *schedule() const { return m_schedule ? &*m_schedule : nullptr; }

    void set_active(bool active) { m_active = active; }
    bool active() const { return m_active; }

    /// Writes the schedule's values once, one after another in key order, each after the previous
    /// one finished (a failure does not stop the rest): the values at the current roast time while
    /// recording, else the first of each list. Nothing is written during a replay.
    void write_initial(const PlaybackContext &context);

    /// Starts the timeline over (a new roast, a charge reset, a backward seek): the next send comes
    /// `interval` seconds into the new timeline and writes every value again.
    void reset();

    /// One timer tick.
    void tick(const PlaybackContext &context);

    double last_send_time() const { return m_last_send_time; }
    const std::map<std::string, double> &last_sent_values() const { return m_last_sent; }

private:
    void write_chain(std::shared_ptr<const CommandMap> map, std::vector<std::pair<std::string, double>> values,
                     std::size_t next);
    void report_once(const std::string &key, const AppError &error);

    DeviceWriter &m_writer;
    ControlEventSink m_record;
    OperatorNotice m_notice;
    std::optional<SetpointSchedule> m_schedule;
    bool m_active = false;
    double m_last_send_time = 0;
    std::map<std::string, double> m_last_sent;  // key → value sent, rounded to 0.1
    std::map<std::string, double> m_in_flight;  // key → value whose write has not finished
    std::set<std::string> m_reported;
    // Completions of writes started before a reset belong to the old timeline; they carry the epoch
    // they were started in and are ignored once it moved on (or the scheduler is gone).
    std::shared_ptr<std::uint64_t> m_epoch = std::make_shared<std::uint64_t>(0);
};

/// `value` rounded to one decimal.
double round_tenth(double value);

}  // namespace quelvane
