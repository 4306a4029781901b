#include "thermal_model.h"

#include <algorithm>
#include <cmath>

namespace quelvane::sim {

namespace {
constexpr double max_step = 0.25;          // seconds; keeps the explicit integration stable
constexpr double burner_gain = 360.0;      // °C of drum air above ambient at full burner, empty drum
constexpr double air_time_constant = 45.0; // seconds for the drum air to follow the burner
constexpr double bean_load = 0.01;         // how strongly a charged batch pulls the drum air down
constexpr double bean_transfer = 0.005;    // per second, drum air to beans, at nominal air and drum
constexpr double probe_in_beans = 30.0;    // seconds: the probe buried in the bean mass
constexpr double probe_in_air = 30.0;      // seconds: the probe in an empty drum
constexpr double tray_cooling = 40.0;      // seconds: beans in the cooling tray with the fan on
constexpr double crack_window = 60.0;      // seconds of slower heating once first crack starts

double follow(double value, double target, double time_constant, double dt)
{
    return value + (target - value) * std::min(1.0, dt / time_constant);
}
}  // namespace

ThermalModel::ThermalModel(std::uint32_t seed) : m_random(seed)
{
    m_crack_at = std::uniform_real_distribution<double>(196.0, 205.0)(m_random);
}

void ThermalModel::charge()
{
    m_phase = RoastPhase::Roasting;
    m_beans = ambient;
    m_roast_seconds = 0.0;
    m_first_crack = false;
}

void ThermalModel::drop()
{
    if (m_phase == RoastPhase::Roasting)
        m_phase = RoastPhase::Cooling;
}

void ThermalModel::new_batch()
{
    m_phase = RoastPhase::Preheat;
    m_roast_seconds = 0.0;
    m_first_crack = false;
    m_crack_at = std::uniform_real_distribution<double>(196.0, 205.0)(m_random);
}

void ThermalModel::step(double seconds)
{
    while (seconds > 0.0) {
        const double dt = std::min(seconds, max_step);
        step_once(dt);
        seconds -= dt;
    }
}

void ThermalModel::step_once(double dt)
{
    const Controls &c = m_controls;
    const double burner_target = c.machine_on ? std::clamp(c.burner, 0.0, 100.0) : 0.0;
    m_power = follow(m_power, burner_target, 3.0, dt);
    const double rpm_target = c.machine_on ? std::clamp(c.drum, 0.0, 100.0) * 0.6 : 0.0;
    m_drum_rpm = follow(m_drum_rpm, rpm_target, 2.0, dt);

    const double air_share = std::clamp(c.airflow, 0.0, 100.0) / 100.0;
    // More air moves more of the burner's heat through the drum.
    const double air_target = ambient + m_power / 100.0 * burner_gain * (0.85 + 0.15 * air_share);
    double air_change = (air_target - m_air) / air_time_constant;
    const bool beans_in_drum = m_phase == RoastPhase::Roasting;
    if (beans_in_drum)
        air_change -= bean_load * (m_air - m_beans);
    m_air += air_change * dt;

    if (beans_in_drum) {
        m_roast_seconds += dt;
        const double tumbling = 0.6 + 0.4 * std::min(m_drum_rpm / 60.0, 1.0);
        double transfer = bean_transfer * (0.7 + 0.3 * air_share) / 0.85 * tumbling;
        if (m_beans < 160.0)
            transfer *= 0.85;  // drying: part of the heat goes into evaporating water
        if (!m_first_crack && m_beans >= m_crack_at) {
            m_first_crack = true;
            m_crack_seconds = m_roast_seconds;
        }
        if (m_first_crack && m_roast_seconds - m_crack_seconds < crack_window)
            transfer *= 0.7;  // the crack releases steam and the rise flattens for a while
        m_beans += transfer * (m_air - m_beans) * dt;
        m_probe = follow(m_probe, m_beans, probe_in_beans, dt);
    } else if (m_phase == RoastPhase::Cooling) {
        const double tray = c.cooling ? tray_cooling : tray_cooling * 4.0;
        m_beans = follow(m_beans, ambient, tray, dt);
        m_probe = follow(m_probe, m_beans, probe_in_beans, dt);
    } else {
        // An empty drum: the bean probe sits in the drum air, a little below it.
        m_probe = follow(m_probe, m_air - (m_air - ambient) * 0.05, probe_in_air, dt);
    }
}

Readings ThermalModel::readings()
{
    Readings r;
    r.bt = m_probe + m_noise(m_random);
    r.et = m_air + m_noise(m_random);
    r.power = m_power;
    r.airflow = std::clamp(m_controls.airflow, 0.0, 100.0) * (m_controls.machine_on ? 1.0 : 0.0);
    r.drum_rpm = m_drum_rpm;
    r.pressure = 20.0 + 0.8 * r.airflow - 0.3 * std::clamp(m_controls.damper, 0.0, 100.0);
    r.phase = m_phase;
    r.first_crack = m_first_crack;
    r.roast_seconds = m_roast_seconds;
    return r;
}

}  // namespace quelvane::sim
