#pragma once

#include <cstdint>
#include <random>

namespace quelvane::sim {

/// What the operator (or the application) sets on the roaster.
struct Controls
{
    double burner = 0.0;   ///< burner power, percent 0 … 100
    double airflow = 0.0;  ///< fan / airflow, percent 0 … 100
    double drum = 0.0;     ///< drum speed, percent 0 … 100
    double damper = 0.0;   ///< exhaust damper, percent 0 … 100
    bool machine_on = false;
    bool cooling = false;
    bool stirrer = false;
};

/// Where the roast is.
enum class RoastPhase : std::uint8_t { Preheat, Roasting, Cooling };

/// What the probes and meters of the roaster show.
struct Readings
{
    double bt = 0.0;        ///< bean probe, °C
    double et = 0.0;        ///< environment (drum air) probe, °C
    double power = 0.0;     ///< burner output actually delivered, percent
    double airflow = 0.0;   ///< percent
    double drum_rpm = 0.0;  ///< drum revolutions per minute
    double pressure = 0.0;  ///< drum pressure, Pa
    RoastPhase phase = RoastPhase::Preheat;
    bool first_crack = false;
    double roast_seconds = 0.0;  ///< simulated seconds since the charge, 0 before it
};

/// A lumped thermal model of a drum roaster: the drum air follows the burner, the beans follow the
/// drum air, and the bean probe lags behind the beans. Time advances only through `step`, so tests
/// drive it with any clock they like; a seed makes the probe noise and the first-crack point
/// repeatable.
class ThermalModel
{
public:
    static constexpr double ambient = 25.0;

    explicit ThermalModel(std::uint32_t seed);

    void set_controls(const Controls &controls) { m_controls = controls; }
    const Controls &controls() const { return m_controls; }

    /// Drops a batch of room-temperature beans into the drum.
    void charge();
    /// Empties the drum into the cooling tray.
    void drop();
    /// Ready for the next batch: back to preheat with a fresh first-crack point; the drum keeps its heat.
    void new_batch();

    /// Advances the model by `seconds` of simulated time (any length; long steps are split).
    void step(double seconds);

    /// The meters, with a little probe noise.
    Readings readings();

    /// The bean temperature at which first crack starts in this run (196 … 205 °C).
    double first_crack_temperature() const { return m_crack_at; }
    RoastPhase phase() const { return m_phase; }
    /// Noise-free probe values, for tests.
    double bean_probe() const { return m_probe; }
    double drum_air() const { return m_air; }

private:
    void step_once(double dt);

    Controls m_controls;
    std::mt19937 m_random;
    std::normal_distribution<double> m_noise{0.0, 0.08};
    RoastPhase m_phase = RoastPhase::Preheat;
    double m_air = ambient;     // drum air temperature
    double m_beans = ambient;   // mean bean temperature
    double m_probe = ambient;   // bean probe reading (lags the beans, or the air when the drum is empty)
    double m_power = 0.0;       // burner output, follows the setpoint with a short lag
    double m_drum_rpm = 0.0;
    double m_roast_seconds = 0.0;
    double m_crack_at = 200.0;
    double m_crack_seconds = 0.0;
    bool m_first_crack = false;
};

}  // namespace quelvane::sim
