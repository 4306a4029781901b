#pragma once

#include "modbus_server.h"
#include "plc_memory.h"
#include "s7_server.h"
#include "tcp_server.h"
#include "thermal_model.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quelvane::sim {

struct SimulatorOptions
{
    std::string bind_address = "127.0.0.1";
    std::optional<std::uint16_t> modbus_port;  ///< serve Modbus TCP when set (0 picks a free port)
    std::optional<std::uint16_t> s7_port;      ///< serve S7 when set (0 picks a free port)
    ModbusServer::Options modbus;
    S7Server::Options s7;
    double speed = 1.0;         ///< simulated seconds per real second
    std::uint32_t seed = 1;
    bool autopilot = false;     ///< preheat, charge, roast to first crack + 90 s, drop, cool, repeat
    bool run_clock = true;      ///< false: the model moves only through `advance` (tests)
    std::uint32_t tick_ms = 100;  ///< real time between two model steps
};

/// The simulated roaster: its memory, its thermal model, the protocol servers that expose it and
/// the thread that moves the model on. Everything is stopped and joined by `stop()` or the
/// destructor.
class Simulator
{
public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();

    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    /// Starts the servers and the model thread; an error text, or empty on success.
    std::string start();
    void stop();

    std::uint16_t modbus_port() const { return m_modbus ? m_modbus->port() : 0; }
    std::uint16_t s7_port() const { return m_s7 ? m_s7->port() : 0; }
    const ModbusServer *modbus() const { return m_modbus.get(); }
    const S7Server *s7() const { return m_s7.get(); }

    FaultSwitch &faults() { return m_faults; }
    PlcMemory &memory() { return m_memory; }

    /// Moves the model on by `seconds` of simulated time and publishes the readings.
    void advance(double seconds);
    void charge();
    void drop();
    /// The latest readings (without advancing).
    Readings readings() const;

private:
    void clock_loop();
    void step_locked(double seconds);
    void autopilot_locked();

    SimulatorOptions m_options;
    PlcMemory m_memory;
    FaultSwitch m_faults;
    std::unique_ptr<ModbusServer> m_modbus;
    std::unique_ptr<S7Server> m_s7;

    mutable std::mutex m_model_mutex;
    ThermalModel m_model;
    Readings m_last;
    std::uint32_t m_tick = 0;
    double m_phase_seconds = 0.0;  // autopilot: simulated seconds spent in the current phase
    double m_crack_seconds = -1.0; // autopilot: roast time of first crack

    std::mutex m_clock_mutex;
    std::condition_variable m_clock_wake;
    bool m_stopping = false;
    std::thread m_clock;
};

}  // namespace quelvane::sim
