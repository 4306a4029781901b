/*
 * Runs the simulated roaster. The constructor puts memory in the preheat state and publishes the
 * first readings. `start` opens the requested servers and the clock thread, whose ticks call
 * `advance`: memory switches become model events, the autopilot may act, setpoints reach the model
 * and readings go back to memory. `m_model_mutex` guards model state and `m_clock_mutex` the
 * clock's wake-up, and `stop` ends the clock before the servers.
 */
#include "simulator.h"

#include <chrono>

namespace quelvane::sim {

namespace {
constexpr double autopilot_charge_et = 200.0;   // °C of drum air before charging
constexpr double autopilot_development = 90.0;  // seconds from first crack to drop
constexpr double autopilot_longest_roast = 960.0;
constexpr double autopilot_cooling = 240.0;

Controls preheat_controls()
{
    return Controls{.burner = 70, .airflow = 40, .drum = 60, .damper = 30, .machine_on = true};
}
}  // namespace

// `m_model` is seeded from `m_options`, which works only because `m_options` is declared before
// it.
Simulator::Simulator(SimulatorOptions options) : m_options(std::move(options)), m_model(m_options.seed)
{
    // The machine starts switched on and preheating, as an operator would leave it before a roast.
    m_memory.set_controls(preheat_controls());
    m_model.set_controls(m_memory.controls());
    m_last = m_model.readings();
    m_memory.publish(m_last, m_tick);
}

Simulator::~Simulator()
{
    stop();
}

std::string Simulator::start()
{
    if (m_options.modbus_port) {
        m_modbus = std::make_unique<ModbusServer>(m_memory, m_faults, m_options.modbus);
        if (auto error = m_modbus->start(m_options.bind_address, *m_options.modbus_port); !error.empty())
            return "Modbus TCP: " + error;
    }
    if (m_options.s7_port) {
        m_s7 = std::make_unique<S7Server>(m_memory, m_faults, m_options.s7);
        // An S7 failure also stops the Modbus server already started; a Modbus failure returns
        // before S7 is created.
        if (auto error = m_s7->start(m_options.bind_address, *m_options.s7_port); !error.empty()) {
            stop();
            return "S7: " + error;
        }
    }
    if (m_options.run_clock)
        m_clock = std::thread([this] { clock_loop(); });
    return {};
}

void Simulator::stop()
{
    {
        // Set under the clock mutex so the wait predicate cannot miss it between checking and
        // sleeping.
        std::lock_guard lock(m_clock_mutex);
        m_stopping = true;
    }
    m_clock_wake.notify_all();
    if (m_clock.joinable())
        m_clock.join();
    if (m_modbus)
        m_modbus->stop();
    if (m_s7)
        m_s7->stop();
}

void Simulator::clock_loop()
{
    using clock = std::chrono::steady_clock;
    const auto tick = std::chrono::milliseconds(m_options.tick_ms);
    auto last = clock::now();
    auto next = last + tick;
    std::unique_lock lock(m_clock_mutex);
    while (!m_stopping) {
        m_clock_wake.wait_until(lock, next, [this] { return m_stopping; });
        if (m_stopping)
            break;
        const auto now = clock::now();
        // The step uses measured elapsed time times speed, not the nominal tick: 0.1 s at speed 10
        // is 1 simulated second.
        const double real = std::chrono::duration<double>(now - last).count();
        last = now;
        next += tick;
        if (next < now)
            next = now + tick;  // the machine was suspended: do not try to catch up tick by tick
        // Released during the step so `stop` can set the flag without waiting on the model.
        lock.unlock();
        advance(real * m_options.speed);
        lock.lock();
    }
}

void Simulator::advance(double seconds)
{
    std::lock_guard lock(m_model_mutex);
    step_locked(seconds);
}

void Simulator::step_locked(double seconds)
{
    // Taken before the autopilot and `set_controls`, so a charge or drop switched on over the wire
    // acts in this very step.
    if (m_memory.take_charge_request())
        m_model.charge();
    if (m_memory.take_drop_request())
        m_model.drop();
    if (m_options.autopilot)
        autopilot_locked();
    m_model.set_controls(m_memory.controls());
    m_model.step(seconds);
    m_phase_seconds += seconds;
    m_last = m_model.readings();
    m_memory.publish(m_last, ++m_tick);
}

void Simulator::autopilot_locked()
{
    switch (m_model.phase()) {
    case RoastPhase::Preheat:
        if (m_model.drum_air() >= autopilot_charge_et) {
            m_model.charge();
            m_phase_seconds = 0.0;
            m_crack_seconds = -1.0;
        }
        break;
    case RoastPhase::Roasting: {
        const Readings now = m_model.readings();
        if (now.first_crack && m_crack_seconds < 0.0)
            m_crack_seconds = now.roast_seconds;
        // Example: first crack at 400 s drops at 490 s; a roast without a crack drops at 960 s.
        const bool developed = m_crack_seconds >= 0.0 && now.roast_seconds - m_crack_seconds >= autopilot_development;
        if (developed || now.roast_seconds >= autopilot_longest_roast) {
            m_model.drop();
            Controls controls = m_memory.controls();
            controls.cooling = true;
            m_memory.set_controls(controls);
            m_phase_seconds = 0.0;
        }
        break;
    }
    case RoastPhase::Cooling:
        // After 240 simulated seconds of cooling, a new batch begins and the setpoints return to
        // preheat.
        if (m_phase_seconds >= autopilot_cooling) {
            m_model.new_batch();
            m_memory.set_controls(preheat_controls());
            m_phase_seconds = 0.0;
        }
        break;
    }
}

void Simulator::charge()
{
    std::lock_guard lock(m_model_mutex);
    m_model.charge();
    // Resets the autopilot's phase timer, as an automatic charge does.
    m_phase_seconds = 0.0;
}

void Simulator::drop()
{
    std::lock_guard lock(m_model_mutex);
    m_model.drop();
    m_phase_seconds = 0.0;
}

Readings Simulator::readings() const
{
    std::lock_guard lock(m_model_mutex);
    return m_last;
}

}  // namespace quelvane::sim
