/*
 * Keeps the device connected to the active roaster. start() subscribes to the back end's
 * "roasting:status" events and to the device and roaster store signals, makes a first attempt and
 * runs a retry timer. Each autoConnect attempt reads the active roaster row, may refresh its maps
 * from a remote preset and store them, then sets the device to connecting and calls serial_connect
 * with a timeout. m_in_progress lets only one attempt run at a time, and list changes that arrive
 * during an attempt are replayed when it ends. Every await is followed by a QPointer check, so a
 * destroyed object touches no members.
 */
#include "stores/auto_connect.h"

#include "data/connection_target.h"
#include "stores/device_store.h"
#include "stores/roaster_store.h"
#include "stores/timed_call.h"

#include <QDebug>
#include <QPointer>

namespace quelvane::ui {
namespace {

// Returns at most one row: among the roasters flagged active, the most recently updated wins, and
// creation time breaks ties.
const QString active_roaster_sql = QStringLiteral(
    "SELECT * FROM roasters WHERE is_active = 1 ORDER BY updated_at DESC, created_at DESC LIMIT 1");

// Converts the roaster the device store holds as JSON, or gives nothing when it holds none.
std::optional<Roaster> device_roaster(const DeviceStore &device)
{
    return device.activeRoaster() ? std::optional(roaster_from_json(*device.activeRoaster())) : std::nullopt;
}

// The query takes no bound values, so the parameter array is always empty.
Json query_arguments(const QString &sql)
{
    return Json{{"request", {{"sql", sql.toStdString()}, {"params", Json::array()}}}};
}

// connect_request builds the payload, which is nested under "request" in the same shape db_query
// uses.
Json connect_arguments(const Roaster &roaster)
{
    return Json{{"request", connect_request(roaster)}};
}

// The preset's maps replace the roaster's; its interval and port fill what the roaster lacks.
Roaster with_preset(Roaster roaster, const RoasterPreset &preset)
{
    roaster.registerMap = preset.registerMap;
    roaster.switchCommandMap = preset.switchCommandMap;
    roaster.controlCommandMap = preset.controlCommandMap;
    if (!roaster.samplingInterval)
        roaster.samplingInterval = preset.samplingInterval;
    if (!roaster.wifiSamplingInterval)
        roaster.wifiSamplingInterval = preset.samplingInterval;
    // The external interval takes no value from the preset, so a missing one becomes a fixed 1000.
    // A missing Wi-Fi interval takes the preset's plain sampling interval.
    if (!roaster.externalSamplingInterval)
        roaster.externalSamplingInterval = 1000;
    if (!roaster.defaultPort)
        roaster.defaultPort = preset.defaultPort;
    return roaster;
}

}  // namespace

AutoConnect::AutoConnect(BackendClient &backend, DeviceStore &device, RoasterStore &roasters, Options options,
                         QObject *parent)
    : QObject(parent), m_backend(backend), m_device(device), m_roasters(roasters), m_options(std::move(options))
{
    // The timer is only configured here; start() starts it.
    m_retry.setInterval(m_options.retryInterval);
    connect(&m_retry, &QTimer::timeout, this, &AutoConnect::on_tick);
}

void AutoConnect::start()
{
    // Seeds the previous status, so the first statusChanged can tell whether the device was live
    // before.
    m_last_status = m_device.status();
    // Back-end events go to on_status_event, which copies disconnects and errors into the device
    // store.
    m_status_subscription = m_backend.subscribe(QStringLiteral("roasting:status"), this,
                                                [this](const Json &payload) { on_status_event(payload); });
    connect(&m_device, &DeviceStore::statusChanged, this, &AutoConnect::on_status_changed);
    connect(&m_roasters, &RoasterStore::changed, this, &AutoConnect::on_roasters_changed);
    // The empty continuation only lets the task run unawaited. The first attempt runs before the
    // timer's first tick.
    QCoro::connect(autoConnect(), this, [] {});
    m_retry.start();
}

bool AutoConnect::connected_or_connecting() const
{
    return m_device.status() == DeviceStore::connected || m_device.status() == DeviceStore::connecting;
}

void AutoConnect::on_tick()
{
    // Ticks while connected or connecting do nothing. autoConnect also refuses while another
    // attempt is in progress.
    if (!connected_or_connecting())
        QCoro::connect(autoConnect(), this, [] {});
}

void AutoConnect::on_status_changed(const QString &status)
{
    // Taken from the old status before it is overwritten.
    const bool was_live = m_last_status == DeviceStore::connected || m_last_status == DeviceStore::connecting;
    m_last_status = status;
    // Example: from connected to disconnected, was_live is true and the timer was stopped, so it
    // restarts. From error to disconnected, was_live is false and the timer is left as it is.
    if (status == DeviceStore::connected || status == DeviceStore::connecting)
        m_retry.stop();
    else if (was_live && !m_retry.isActive())
        m_retry.start();
}

QCoro::Task<void> AutoConnect::autoConnect()
{
    if (m_in_progress || connected_or_connecting())
        co_return;
    m_in_progress = true;
    // Detects destruction of this object during any of the awaits below.
    QPointer self(this);

    std::optional<Roaster> roaster;
    // A failed or empty read leaves roaster empty. The attempt then ends without connecting, and a
    // later tick retries.
    auto rows = co_await m_backend.call(QStringLiteral("db_query"), query_arguments(active_roaster_sql));
    if (!self)
        co_return;
    if (!rows.ok())
        qWarning().noquote() << "[autoConnect] Failed:" << QString::fromStdString(rows.error().text);
    else if (!rows.value().empty())
        roaster = roaster_from_row(rows.value()[0], QString());

    // Only a roaster with a preset id is refreshed, and only when a fetcher is set. Otherwise the
    // locally stored maps are used.
    if (roaster && roaster->presetId && m_options.fetchPreset) {
        const PresetLookup lookup = co_await m_options.fetchPreset(*roaster->presetId);
        if (!self)
            co_return;
        const std::optional<RoasterPreset> &preset = lookup.preset;
        // A failed lookup and an unknown preset both keep the roaster as it was read.
        if (lookup.failed) {
            qInfo("[autoConnect] Preset fetch failed, using local data");
        } else if (!preset) {
            qInfo().noquote() << "[autoConnect] Preset not found:" << *roaster->presetId;
        } else {
            const Roaster refreshed = with_preset(*roaster, *preset);
            // Keep the fresh maps with the roaster, so the next offline start uses them too.
            if (refreshed.registerMap != roaster->registerMap || refreshed.switchCommandMap != roaster->switchCommandMap
                || refreshed.controlCommandMap != roaster->controlCommandMap) {
                auto stored = co_await m_roasters.storeMaps(refreshed);
                if (!self)
                    co_return;
                if (!stored.ok())
                    qWarning().noquote() << "[autoConnect] keeping the preset's maps failed:" << stored.error().message;
            }
            roaster = refreshed;
        }
    }

    // Checked again because the status may have changed during the awaits, for example through a
    // back-end event.
    if (roaster && !connected_or_connecting()) {
        // While this attempt runs, the load's change signal only sets m_list_changed_meanwhile, so
        // it is answered after the attempt.
        if (m_roasters.roasters().isEmpty()) {
            co_await m_roasters.loadRoasters();
            if (!self)
                co_return;
        }
        m_device.setActiveRoaster(to_json(*roaster));
        // Setting connecting before the call stops the retry timer through on_status_changed and
        // makes other attempts return at once.
        m_device.setStatus(DeviceStore::connecting);
        const ConnectionTarget target = connection_target(*roaster);
        auto outcome = co_await call_with_timeout(m_backend, QStringLiteral("serial_connect"), connect_arguments(*roaster),
                                                  m_options.connectTimeout);
        if (!self)
            co_return;
        if (outcome.ok()) {
            // The success counts only if nothing cleared the roaster or disconnected the device
            // during the wait. Otherwise the state set meanwhile stands.
            if (m_device.activeRoaster() && m_device.status() != DeviceStore::disconnected) {
                // Example: a target without a poll interval is polled every 1000 ms.
                m_device.setActivePollIntervalMs(target.pollIntervalMs.value_or(1000));
                m_device.setStatus(DeviceStore::connected);
                qInfo("[autoConnect] connected");
            }
        } else {
            const QString message = QString::fromStdString(outcome.error().text);
            // A refusal because a connection is already in progress is silent and leaves the
            // status alone. Other failures are reported through setError only while the device is
            // still connecting, so a status changed meanwhile is not overwritten.
            if (!message.contains(QStringLiteral("already in progress"))) {
                qWarning().noquote() << "[autoConnect] Failed:" << message;
                if (m_device.status() == DeviceStore::connecting)
                    m_device.setError(message);
            }
        }
    }

    // Cleared before the replay, so on_roasters_changed can start a fresh attempt instead of only
    // noting the change again.
    m_in_progress = false;
    // A change of the list while this attempt ran (another roaster switched on) is answered now.
    if (m_list_changed_meanwhile) {
        m_list_changed_meanwhile = false;
        on_roasters_changed();
    }
}

QCoro::Task<void> AutoConnect::forceReconnect()
{
    // While connecting, an attempt already holds the connection, so nothing is forced.
    if (m_device.status() == DeviceStore::connecting)
        co_return;
    // Dropping the guard lets autoConnect start even if an earlier attempt is still awaiting its
    // reads.
    m_in_progress = false;
    // Marking the device disconnected lets autoConnect pass its check. No serial_disconnect is
    // sent; the new serial_connect follows directly.
    if (m_device.status() == DeviceStore::connected)
        m_device.setStatus(DeviceStore::disconnected);
    co_await autoConnect();
}

QCoro::Task<void> AutoConnect::disconnectDevice()
{
    QPointer self(this);
    // A failure only logs; the store is reset either way.
    auto outcome = co_await m_backend.call(QStringLiteral("serial_disconnect"));
    if (!self)
        co_return;
    if (!outcome.ok())
        qWarning().noquote() << "[disconnectDevice] ignored:" << QString::fromStdString(outcome.error().text);
    m_device.setActiveRoaster(std::nullopt);
    // If the device was live, this change restarts the retry timer through on_status_changed.
    m_device.setStatus(DeviceStore::disconnected);
}

void AutoConnect::setRecording(bool recording)
{
    m_recording = recording;
    // A reconnect skipped during recording is replayed once, against the list as it stands when
    // recording stops.
    if (!recording && m_reconnect_deferred) {
        m_reconnect_deferred = false;
        on_roasters_changed();
    }
}

void AutoConnect::on_roasters_changed()
{
    // A list being (re)loaded is not a change yet; the load's end announces the new list.
    if (m_roasters.isLoading())
        return;
    // However many changes arrive during an attempt, one replay follows at its end.
    if (m_in_progress) {
        m_list_changed_meanwhile = true;
        return;
    }
    const std::optional<Roaster> listed = m_roasters.activeRoaster();
    const std::optional<Roaster> current = device_roaster(m_device);
    const QString status = m_device.status();

    // Example: connected to roaster A while the list now shows B, so the ids differ and it
    // reconnects. The same id with a newer updatedAt (an edit) also reconnects, unless recording
    // is on and the way the roaster is reached is unchanged.
    if (status == DeviceStore::connected && listed && current
        && (listed->id != current->id || listed->updatedAt != current->updatedAt)) {
        // A rename in the middle of a roast must not drop the connection the roast is recorded from.
        if (m_recording && !connection_differs(*listed, *current)) {
            m_reconnect_deferred = true;
            return;
        }
        // Setting disconnected first lets autoConnect pass its check and read the active row
        // again.
        m_device.setStatus(DeviceStore::disconnected);
        QCoro::connect(autoConnect(), this, [] {});
    } else if (current && !listed) {
        // Nothing is active any more: the back end must stop streaming the old roaster's samples.
        QCoro::connect(disconnectDevice(), this, [] {});
    } else if (status == DeviceStore::disconnected || status == DeviceStore::error) {
        // Covers the remaining cases: a dropped or failed device retries, while a connecting or
        // unchanged connected device is left alone.
        QCoro::connect(autoConnect(), this, [] {});
    }
}

void AutoConnect::on_status_event(const Json &payload)
{
    // A missing status gives an empty string, which matches no branch. A message that is not a
    // string is ignored.
    const QString status = QString::fromStdString(payload.value("status", std::string()));
    const std::string message = payload.contains("message") && payload["message"].is_string()
                                    ? payload["message"].get<std::string>()
                                    : std::string();
    if (status == DeviceStore::disconnected || status == DeviceStore::error) {
        m_device.setStatus(status);
        // Clearing the poll interval leaves no rate from the old connection in the store.
        m_device.setActivePollIntervalMs(std::nullopt);
        if (!message.empty())
            m_device.setError(QString::fromStdString(message));
    } else if (status == DeviceStore::connected) {
        // A connected event counts only while a roaster is active, so a late event after
        // disconnectDevice cannot revive the status.
        if (m_device.activeRoaster())
            m_device.setStatus(DeviceStore::connected);
    }
}

}  // namespace quelvane::ui
