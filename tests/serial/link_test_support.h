#pragma once

// Helpers of the roaster-link tests: an event recorder, a clock the tests drive, and the simulator
// started on free loopback ports.
#include "lib/event_bus.h"
#include "serial/loop_clock.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quelvane::test {

/// Records what the threads publish; tests wait for a condition on the recorded events.
class RecordingPublisher final : public EventPublisher
{
public:
    void publish(std::string name, Json payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(Event{std::move(name), std::move(payload)});
        m_changed.notify_all();
    }

    /// Waits (10 s at most) until `done` holds for the events so far.
    bool wait_for(const std::function<bool(const std::vector<Event> &)> &done)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(m_events); });
    }

    /// Waits until `count` events named `name` arrived.
    bool wait_for_count(std::string_view name, std::size_t count)
    {
        return wait_for([&](const std::vector<Event> &events) { return count_of(events, name) >= count; });
    }

    std::vector<Event> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    std::vector<Json> payloads(std::string_view name) const
    {
        std::vector<Json> out;
        for (const auto &event : events())
            if (event.name == name)
                out.push_back(event.payload);
        return out;
    }

    static std::size_t count_of(const std::vector<Event> &events, std::string_view name)
    {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const Event &event) { return event.name == name; }));
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

/// A clock that moves only when the loop sleeps: every sleep advances it by the full duration and
/// yields for a moment so that other threads (a stop request) get their turn.
class ManualClock final : public LoopClock
{
public:
    time_point now() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleep_for(std::chrono::milliseconds duration) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_now += duration;
            ++m_sleeps;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    /// Moves the clock without a sleep (the time a read "takes").
    void advance(std::chrono::milliseconds duration)
    {
        std::lock_guard lock(m_mutex);
        m_now += duration;
    }
    std::chrono::milliseconds elapsed()
    {
        std::lock_guard lock(m_mutex);
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - time_point{});
    }
    std::size_t sleeps()
    {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }

private:
    std::mutex m_mutex;
    time_point m_now{};
    std::size_t m_sleeps = 0;
};

/// A loopback port nothing listens on (bound for a moment, then released).
inline std::uint16_t closed_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// The simulator on free loopback ports, both protocols, with its clock stopped: the tests move
/// the model on themselves.
inline std::unique_ptr<sim::Simulator> start_simulator(sim::SimulatorOptions options = {})
{
    options.modbus_port = options.modbus_port.value_or(0);
    options.s7_port = options.s7_port.value_or(0);
    options.run_clock = false;
    auto simulator = std::make_unique<sim::Simulator>(options);
    if (auto error = simulator->start(); !error.empty())
        ADD_FAILURE() << error;
    simulator->memory().set_controls(sim::Controls{.burner = 70, .airflow = 40, .drum = 60, .machine_on = true});
    simulator->advance(200.0);
    return simulator;
}

}  // namespace quelvane::test
