#pragma once

#include "lib/event_bus.h"
#include "replay/replay_clock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quelvane::test {

/// A clock that moves only when told to. The replay thread's sleeps block until the test advances
/// the time past their end, or return at once (moving the time on) once the clock runs freely.
class ManualClock final : public ReplayClock
{
public:
    time_point now() const override;
    void sleep_for(duration span) override;

    /// Moves the time on and waits until a sleeper whose end has come has woken up.
    void advance(duration span);
    /// From now on every sleep returns at once, moving the time on by its length.
    void run_freely();
    /// Waits (up to a generous real-time limit) until the replay thread sleeps; false on time-out.
    bool wait_until_asleep();
    /// The longest single sleep asked for so far.
    duration longest_sleep() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    time_point m_now{};
    time_point m_wake{};
    duration m_longest{};
    std::uint64_t m_started = 0;  // sleeps begun
    std::uint64_t m_ended = 0;    // the last sleep that ended
    bool m_asleep = false;
    bool m_free = false;
};

/// Records every published event with the clock's time at publication.
class RecordingPublisher final : public EventPublisher
{
public:
    struct Record
    {
        std::string name;
        Json payload;
        ReplayClock::time_point at;
    };

    explicit RecordingPublisher(const ReplayClock &clock) : m_clock(clock) {}

    void publish(std::string name, Json payload) override;
    /// Runs `hook` on the publishing thread after each event is recorded.
    void on_publish(std::function<void()> hook) { m_hook = std::move(hook); }

    std::vector<Record> records() const;
    std::vector<Record> named(const std::string &name) const;
    /// Waits (up to a generous real-time limit) until `done(records)` holds.
    bool wait_until(const std::function<bool(const std::vector<Record> &)> &done);
    bool wait_for_count(const std::string &name, std::size_t count);

private:
    const ReplayClock &m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
    std::function<void()> m_hook;
};

}  // namespace quelvane::test
