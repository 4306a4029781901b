#pragma once

#include "data/library_database.h"
#include "stores/settings_row.h"
#include "stores/settings_save_scheduler.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class BackgroundCurveStore;
class ChartSettingsStore;
class GeneralSettingsStore;
class RoastingStore;

/// Keeps the local settings row (`general_settings`, id 'local') in step with the general, chart
/// and event settings: reconciles the two at start-up, then saves every change of the general
/// settings at once and a burst of chart or event changes once, `delay_ms` after the last of them
/// (at once on `flush`, when the application quits). Failures are logged; the stores keep their
/// values and the next change saves them again.
class SettingsRowSync : public QObject
{
    Q_OBJECT

public:
    SettingsRowSync(GeneralSettingsStore &general, ChartSettingsStore &chart, RoastingStore &roasting,
                    BackendClient *backend, int delay_ms = SettingsSaveScheduler::default_delay_ms,
                    QObject *parent = nullptr);

    /// The background curve's display choices (shown, opacity, series) travel in the row's chart
    /// settings too. Set before `start`.
    void setBackground(BackgroundCurveStore *background) { m_background = background; }

    /// Loads the row and reconciles it with the stores (the newer side wins), then follows their
    /// changes. Call once.
    QCoro::Task<void> start();
    /// Saves a change still waiting for its delay now.
    void flush();
    /// Takes a row that won over the stores (the stored row at start-up, a pulled remote copy): its
    /// chart and event settings, then its general settings with their `updatedAt`. Once started, the
    /// row is saved as it then stands.
    void adopt(const SettingsRow &row);
    bool pending() const { return m_delayed.pending(); }

Q_SIGNALS:
    /// A save reached the row.
    void saved();
    /// A save of a change reached the row (not the start-up's own): the remote copy follows it.
    void changeSaved();

private:
    /// Writes the row as the stores stand now. Saves run one at a time, so an older save never
    /// lands after a newer one; changes made meanwhile are written by one more save at its end.
    void save();
    QCoro::Task<void> run_saves();
    QCoro::Task<void> write_once();
    QCoro::Task<void> reconcile();
    Json chart_json() const;
    void apply_background(const Json &chart);

    GeneralSettingsStore &m_general;
    ChartSettingsStore &m_chart;
    RoastingStore &m_roasting;
    BackgroundCurveStore *m_background = nullptr;
    LibraryDatabase m_db;
    SettingsSaveScheduler m_delayed;
    bool m_saving = false;
    bool m_again = false;
    bool m_startup_save = false;  // the next write is the start-up's reconciliation, not a change
};

}  // namespace quelvane::ui
