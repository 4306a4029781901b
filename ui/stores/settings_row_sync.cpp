#include "stores/settings_row_sync.h"

#include "roasting/event_settings.h"
#include "stores/background_curve_store.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "stores/settings_row.h"

#include <QDebug>
#include <QPointer>

#include <utility>

namespace quelvane::ui {

SettingsRowSync::SettingsRowSync(GeneralSettingsStore &general, ChartSettingsStore &chart, RoastingStore &roasting,
                                 BackendClient *backend, int delay_ms, QObject *parent)
    : QObject(parent),
      m_general(general),
      m_chart(chart),
      m_roasting(roasting),
      m_db(backend),
      m_delayed(
          [this] {
              m_chart.save();
              // The row's `updated_at` stands for all it holds: a chart or event change that left it
              // alone would look older than the remote copy and never reach another installation.
              m_general.set(Json::object());
          },
          delay_ms)
{
}

// The replies of the database arrive on the event loop, possibly after the shell (and this object)
// has gone: every coroutine below checks that it is still alive before it reads a member again.

QCoro::Task<void> SettingsRowSync::start()
{
    const QPointer<SettingsRowSync> alive(this);
    co_await reconcile();
    if (!alive)
        co_return;
    // Only now: a change saved before the row was read could overwrite a newer row with defaults.
    connect(&m_general, &GeneralSettingsStore::changed, this, &SettingsRowSync::save);
    connect(&m_chart, &ChartSettingsStore::changed, &m_delayed, &SettingsSaveScheduler::schedule);
    connect(&m_roasting, &RoastingStore::eventSettingsChanged, &m_delayed, &SettingsSaveScheduler::schedule);
    if (m_background)
        connect(m_background, &BackgroundCurveStore::changed, &m_delayed, &SettingsSaveScheduler::schedule);
}

Json SettingsRowSync::chart_json() const
{
    Json chart = to_json(m_chart.settings());
    if (m_background) {
        chart["bgIsVisible"] = m_background->isVisible();
        chart["bgOpacity"] = m_background->opacity();
        Json series = Json::object();
        for (const auto &[key, shown] : m_background->series().flags)
            series[key.toStdString()] = shown;
        chart["bgSeries"] = std::move(series);
    }
    return chart;
}

void SettingsRowSync::apply_background(const Json &chart)
{
    if (!m_background || !chart.is_object())
        return;
    if (const auto opacity = chart.find("bgOpacity"); opacity != chart.end() && opacity->is_number())
        m_background->setOpacity(opacity->get<double>());
    if (const auto visible = chart.find("bgIsVisible"); visible != chart.end() && visible->is_boolean()
                                                         && visible->get<bool>() != m_background->isVisible())
        m_background->toggleVisibility();
    if (const auto series = chart.find("bgSeries"); series != chart.end() && series->is_object())
        for (const auto &item : series->items())
            if (item.value().is_boolean())
                m_background->setSeries(QString::fromStdString(item.key()), item.value().get<bool>());
}

QCoro::Task<void> SettingsRowSync::reconcile()
{
    if (!m_db.available())
        co_return;
    const QPointer<SettingsRowSync> alive(this);
    const auto rows = co_await m_db.query(settings_row_load_sql);
    if (!alive)
        co_return;
    if (!rows.ok())
        qWarning().noquote() << "[settings-sync] SQLite load failed:" << rows.error().message;
    if (!rows.ok() || !rows.value().is_array() || rows.value().empty()) {
        m_startup_save = true;
        save();
        co_return;
    }
    const SettingsRow row = parse_settings_row(rows.value().front());
    const QDateTime row_time = parse_settings_time(row.general.updatedAt);
    const QDateTime store_time = parse_settings_time(m_general.settings().updatedAt);
    if (row_time.isValid() && (!store_time.isValid() || row_time > store_time)) {
        adopt(row);
    } else if (row_time != store_time) {
        m_startup_save = true;
        save();
    }
}

void SettingsRowSync::adopt(const SettingsRow &row)
{
    if (row.chart) {
        ChartSettings chart = m_chart.settings();
        merge_json(chart, *row.chart);
        m_chart.replace(chart);
        m_chart.save();
        apply_background(*row.chart);
    }
    if (row.events)
        if (auto events = merge_event_settings(m_roasting.state().event_settings(), *row.events); events.ok())
            m_roasting.setEventSettings(events.value());
    // Taken, not changed by the user: no delayed save of its own, which would stamp the row anew.
    m_delayed.cancel();
    m_general.replace(row.general);
}

void SettingsRowSync::flush()
{
    m_delayed.flush();
    if (m_again) {
        // The application is quitting: the save queued behind the running one would never start.
        m_again = false;
        QCoro::connect(write_once(), this, [] {});
    }
}

void SettingsRowSync::save()
{
    if (!m_db.available())
        return;
    if (m_saving) {
        m_again = true;
        return;
    }
    QCoro::connect(run_saves(), this, [] {});
}

QCoro::Task<void> SettingsRowSync::run_saves()
{
    const QPointer<SettingsRowSync> alive(this);
    m_saving = true;
    do {
        m_again = false;
        co_await write_once();
        if (!alive)
            co_return;
    } while (m_again);
    m_saving = false;
}

QCoro::Task<void> SettingsRowSync::write_once()
{
    const bool after_change = !std::exchange(m_startup_save, false);
    const Json params = settings_row_params(m_general.settings(), chart_json(),
                                            to_json(m_roasting.state().event_settings()));
    const QPointer<SettingsRowSync> alive(this);
    const auto written = co_await m_db.execute(settings_row_save_sql, params);
    if (!alive)
        co_return;
    if (!written.ok())
        qWarning().noquote() << "[settings-sync] SQLite save failed:" << written.error().message;
    else {
        Q_EMIT saved();
        if (after_change)
            Q_EMIT changeSaved();
    }
}

}  // namespace quelvane::ui
