/*
 * Turns clicks, presses and timer polls on the record button into moves of the roast state. click
 * advances idle, standby, countdown and recording. press, release and poll time a long hold that
 * leaves standby. poll also runs the countdown one second at a time against the injected clock.
 * m_swallow_click carries a completed hold over to the click that follows the release, and
 * m_next_tick holds the due time of the next countdown second.
 */
#include "roasting/record_button.h"

#include "roasting/random_uuid.h"

namespace quelvane {

RecordButton::RecordButton(RoastState &state, const MonotonicClock &clock, Hooks hooks)
    : m_state(state), m_clock(clock), m_hooks(std::move(hooks))
{
}

void RecordButton::click()
{
    if (m_swallow_click) {
        // The click that ends a completed hold is not a click.
        m_swallow_click = false;
        return;
    }
    // While the stopped roast is being saved, neither a second Stop nor a new standby (which would
    // clear the points being saved) may run.
    if (m_state.is_stopping())
        return;
    if (m_state.is_roasting()) {
        request_stop();
    } else if (m_state.is_counting_down()) {
        (void)m_state.cancel_countdown();
        // Drops the pending second so that poll stops ticking for the cancelled countdown.
        m_next_tick.reset();
    } else if (m_state.is_standby()) {
        if (m_settings.start_delay_enabled && m_settings.start_delay_seconds > 0) {
            // The first second falls due one second from now. A refused countdown leaves no tick
            // scheduled.
            if (m_state.start_countdown(m_settings.start_delay_seconds).ok())
                m_next_tick = m_clock.now() + std::chrono::seconds(1);
        } else {
            start();
        }
    } else {
        m_state.start_standby();
    }
}

void RecordButton::request_stop()
{
    // While a stop is being saved, a second one would save the roast again.
    if (m_state.begin_stop().ok() && m_hooks.on_stop)
        m_hooks.on_stop();
}

void RecordButton::press()
{
    if (m_state.is_standby() && !m_state.is_roasting() && !m_state.is_counting_down())
        m_press = m_clock.now();
}

void RecordButton::release()
{
    // Polling first lets a hold that has just reached hold_time complete before the press is
    // forgotten.
    poll();
    m_press.reset();
}

void RecordButton::poll()
{
    const auto now = m_clock.now();
    if (m_press && now - *m_press >= hold_time) {
        m_press.reset();
        if (m_state.is_standby() && !m_state.is_roasting() && !m_state.is_counting_down()) {
            m_state.stop_standby();
            m_swallow_click = true;
        }
    }
    // The loop catches up when polls come late. Example: a poll 2.5 s after a due tick runs three
    // ticks. Reaching zero clears the schedule, which ends the loop, and starts the roast.
    while (m_next_tick && m_state.is_counting_down() && now >= *m_next_tick) {
        *m_next_tick += std::chrono::seconds(1);
        if (m_state.tick_countdown() <= 0) {
            m_next_tick.reset();
            start();
        }
    }
    // Clears the schedule when the countdown was cancelled or ended by another path.
    if (!m_state.is_counting_down())
        m_next_tick.reset();
}

void RecordButton::start()
{
    // When the hook is set, it owns the start; otherwise the state starts recording with a fresh
    // random session id.
    if (m_hooks.on_start)
        m_hooks.on_start();
    else
        (void)m_state.start_roasting(random_uuid());
}

RecordButton::Label RecordButton::label() const
{
    if (m_state.is_roasting())
        return {"record.stop", std::nullopt};
    if (m_state.is_counting_down())
        return {"record.buttonWithDelay", m_state.countdown_seconds()};
    if (m_state.is_standby()) {
        if (m_settings.start_delay_enabled)
            return {"record.buttonWithDelay", m_settings.start_delay_seconds};
        return {"record.button", std::nullopt};
    }
    return {"record.standby", std::nullopt};
}

RecordButton::Colour RecordButton::colour() const
{
    if (m_state.is_roasting())
        return Colour::red;
    if (m_state.is_standby() && !m_state.is_counting_down())
        return Colour::blue;
    return Colour::green;
}

}  // namespace quelvane
