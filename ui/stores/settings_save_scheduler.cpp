/*
 * Wraps a save callback in one single-shot timer. Each schedule restarts the wait, so a burst of
 * changes ends in a single save, and flush runs a save that is due at once.
 */
#include "stores/settings_save_scheduler.h"

namespace quelvane::ui {

SettingsSaveScheduler::SettingsSaveScheduler(Save save, int delay_ms, QObject *parent)
    : QObject(parent), m_save(std::move(save))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay_ms);
    connect(&m_timer, &QTimer::timeout, this, &SettingsSaveScheduler::run);
}

void SettingsSaveScheduler::schedule()
{
    m_timer.start();
}

void SettingsSaveScheduler::flush()
{
    if (m_timer.isActive())
        run();
}

void SettingsSaveScheduler::run()
{
    m_timer.stop();
    if (m_save)
        m_save();
}

}  // namespace quelvane::ui
