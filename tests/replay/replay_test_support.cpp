/*
 * ManualClock keeps a virtual time under a mutex. Its sleep_for blocks until advance passes the
 * wake time or run_freely is set, and it numbers each sleep so advance can wait for the exact
 * sleep it ended. RecordingPublisher stamps each event with that clock's time and lets tests wait
 * on the record list. Every real-time wait gives up after patience, so a stuck replay fails
 * instead of hanging.
 */
#include "replay_test_support.h"

#include <algorithm>

namespace quelvane::test {

namespace {
// Only a safety net so that a broken replay fails the test instead of hanging it.
constexpr auto patience = std::chrono::seconds(20);
}  // namespace

ManualClock::time_point ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::sleep_for(duration span)
{
    std::unique_lock lock(m_mutex);
    m_longest = std::max(m_longest, span);
    m_wake = m_now + span;
    if (!m_free) {
        // m_started numbers each blocking sleep; m_ended holds the number of the last one woken.
        const std::uint64_t id = ++m_started;
        m_asleep = true;
        m_changed.notify_all();
        // Wakes on run_freely, or once advance has moved the time to m_wake or past it.
        m_changed.wait(lock, [&] { return m_free || m_now >= m_wake; });
        m_asleep = false;
        m_ended = id;
        m_changed.notify_all();
    }
    // A free sleep also moves the time to its end, so measured gaps stay exact without real
    // waiting.
    m_now = std::max(m_now, m_wake);
}

void ManualClock::advance(duration span)
{
    std::unique_lock lock(m_mutex);
    m_now += span;
    m_changed.notify_all();
    // Wait for this very sleep to end; the thread may be asleep again by the time we look.
    if (m_asleep && m_now >= m_wake) {
        const std::uint64_t id = m_started;
        m_changed.wait_for(lock, patience, [&] { return m_ended >= id; });
    }
}

void ManualClock::run_freely()
{
    std::lock_guard lock(m_mutex);
    m_free = true;
    m_changed.notify_all();
}

bool ManualClock::wait_until_asleep()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, patience, [&] { return m_asleep; });
}

ManualClock::duration ManualClock::longest_sleep() const
{
    std::lock_guard lock(m_mutex);
    return m_longest;
}

void RecordingPublisher::publish(std::string name, Json payload)
{
    // The hook runs after m_mutex is released, so it may call records() or advance the clock
    // without self-deadlock.
    const auto at = m_clock.now();
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back({std::move(name), std::move(payload), at});
        m_changed.notify_all();
    }
    if (m_hook)
        m_hook();
}

std::vector<RecordingPublisher::Record> RecordingPublisher::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<RecordingPublisher::Record> RecordingPublisher::named(const std::string &name) const
{
    std::vector<Record> out;
    // records() returns a copy, so its entries can be moved out.
    for (auto &record : records())
        if (record.name == name)
            out.push_back(std::move(record));
    return out;
}

bool RecordingPublisher::wait_until(const std::function<bool(const std::vector<Record> &)> &done)
{
    std::unique_lock lock(m_mutex);
    // done runs under the lock against the live record list.
    return m_changed.wait_for(lock, patience, [&] { return done(m_records); });
}

bool RecordingPublisher::wait_for_count(const std::string &name, std::size_t count)
{
    return wait_until([&](const std::vector<Record> &records) {
        return static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                      [&](const Record &r) { return r.name == name; }))
            >= count;
    });
}

}  // namespace quelvane::test
