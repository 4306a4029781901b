#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace quelvane::ui {

/// Runs a settings save some time after the last of a burst of changes (a dragged slider saves once),
/// and at once on `flush` (the application quits) when one is still due.
class SettingsSaveScheduler : public QObject
{
    Q_OBJECT

public:
    using Save = std::function<void()>;
    static constexpr int default_delay_ms = 500;

    explicit SettingsSaveScheduler(Save save, int delay_ms = default_delay_ms, QObject *parent = nullptr);

    /// A change: (re)starts the wait.
    void schedule();
    /// Saves now when a save is due.
    void flush();
    /// Drops a save that is due (what changed needs no saving of its own).
    void cancel() { m_timer.stop(); }
    bool pending() const { return m_timer.isActive(); }

private:
    void run();

    Save m_save;
    QTimer m_timer;
};

}  // namespace quelvane::ui
