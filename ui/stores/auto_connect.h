#pragma once

#include "data/roaster.h"
#include "data/roaster_preset.h"
#include "services/backend_client.h"

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quelvane::ui {

class DeviceStore;
class RoasterStore;

/// Keeps the application connected to the active roaster: connects at start, retries while not
/// connected, follows changes of the roaster list and the back end's connection events. Owned by
/// the shell for the life of the window.
class AutoConnect : public QObject
{
    Q_OBJECT

public:
    /// Looks a preset up on the remote service: found, unknown there, or the lookup failed (also when
    /// there is no remote service).
    using PresetFetcher = std::function<QCoro::Task<PresetLookup>(QString id)>;

    struct Options
    {
        std::chrono::milliseconds retryInterval{2000};
        std::chrono::milliseconds connectTimeout{15000};
        PresetFetcher fetchPreset;  // empty: no remote service
    };

    AutoConnect(BackendClient &backend, DeviceStore &device, RoasterStore &roasters, Options options,
                QObject *parent = nullptr);
    AutoConnect(BackendClient &backend, DeviceStore &device, RoasterStore &roasters, QObject *parent = nullptr)
        : AutoConnect(backend, device, roasters, Options{}, parent)
    {
    }

    /// The remote lookup of presets, once the remote service's client exists.
    void setPresetFetcher(PresetFetcher fetch) { m_options.fetchPreset = std::move(fetch); }

    /// Subscribes to the connection events and the roaster list, connects once and starts retrying.
    void start();

    /// Connects to the active roaster unless connected or connecting; returns when the attempt has
    /// ended. Never fails.
    QCoro::Task<void> autoConnect();
    /// Connects again from scratch (after the active roaster's maps changed); nothing while connecting.
    QCoro::Task<void> forceReconnect();
    /// Ends the connection in the back end and forgets the active roaster.
    QCoro::Task<void> disconnectDevice();

    /// Whether a roast is being recorded. While it is, a list change that does not touch how the
    /// active roaster is reached waits until recording stops before it reconnects.
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    bool inProgress() const { return m_in_progress; }

private:
    void on_roasters_changed();
    void on_status_event(const Json &payload);
    void on_status_changed(const QString &status);
    void on_tick();
    bool connected_or_connecting() const;

    BackendClient &m_backend;
    DeviceStore &m_device;
    RoasterStore &m_roasters;
    Options m_options;
    QTimer m_retry;
    BackendClient::Subscription m_status_subscription;
    QString m_last_status;
    bool m_in_progress = false;
    bool m_list_changed_meanwhile = false;  // a list change arrived during an attempt
    bool m_reconnect_deferred = false;      // a reconnect waits for the roast to end
    bool m_recording = false;
};

}  // namespace quelvane::ui
