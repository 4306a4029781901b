#pragma once

#include "roasting/monotonic_clock.h"
#include "roasting/roast_state.h"
#include "roasting/roasting_settings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

/// The record button's behaviour: one click moves idle → standby → (countdown →) recording → stop;
/// holding it 1.2 s in standby leaves standby. The countdown's seconds and the hold are timed by the
/// clock handed in; the owner calls `poll()` often (the application from a short timer).
class RecordButton
{
public:
    static constexpr std::chrono::milliseconds hold_time{1200};

    struct Hooks
    {
        std::function<void()> on_start;  ///< starts the stored session; ends in `start_roasting`
        std::function<void()> on_stop;   ///< stops the roast (with or without the save dialog)
    };

    RecordButton(RoastState &state, const MonotonicClock &clock, Hooks hooks);

    void set_settings(const RoastingSettings &settings) { m_settings = settings; }

    void click();
    void press();
    /// The press ended (released or left) before the hold completed, or after it.
    void release();
    /// Runs what is due: a countdown second, the end of the countdown, a completed hold.
    void poll();
    /// The replay finished or another path asks the roast to stop: the same as a Stop click.
    void request_stop();

    /// The label's translation key ("record.stop", "record.buttonWithDelay", "record.button",
    /// "record.standby") and, with a delay, its seconds.
    struct Label
    {
        std::string_view key;
        std::optional<int> seconds;
    };
    Label label() const;
    enum class Colour { red, blue, green };
    Colour colour() const;
    bool pulsing() const { return m_state.is_roasting() || m_state.is_counting_down(); }

private:
    void start();

    RoastState &m_state;
    const MonotonicClock &m_clock;
    Hooks m_hooks;
    RoastingSettings m_settings;
    std::optional<MonotonicClock::time_point> m_press;
    bool m_swallow_click = false;
    std::optional<MonotonicClock::time_point> m_next_tick;
};

}  // namespace quelvane
