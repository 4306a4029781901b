#pragma once

#include "data/library_database.h"
#include "data/roaster.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class AutoConnect;
class BackendClient;
class DeviceStore;
class RoasterStore;

/// What the connections screen does with a roaster, decided here rather than in its widgets:
/// switching it on and off, deleting it, and testing whether it answers.
class RoasterActions : public QObject
{
    Q_OBJECT

public:
    RoasterActions(BackendClient *backend, DeviceStore &device, RoasterStore &roasters, QObject *parent = nullptr);

    void setAutoConnect(AutoConnect *autoConnect) { m_auto_connect = autoConnect; }

    bool isToggling() const { return m_toggling; }
    bool isProbing() const { return m_probing; }

    /// On: this roaster becomes the only active one. Off (the active one): the connection ends first.
    QCoro::Task<StoreResult<void>> setActive(Roaster roaster, bool on);
    /// Deleting the roaster the application is connected to ends the connection first.
    QCoro::Task<StoreResult<void>> remove(Roaster roaster);
    /// Probes the address and port a connection to `roaster` would use; results go to the device
    /// store. A second call while one runs is ignored.
    QCoro::Task<void> probe(Roaster roaster);
    /// A one-off probe for the form; the result object of `serial_probe`, or the failure text.
    QCoro::Task<StoreResult<Json>> probeOnce(Roaster roaster);

    /// Whether the roaster is the one the device store is connected or connecting to.
    bool isDeviceRoaster(const Roaster &roaster) const;

Q_SIGNALS:
    void busyChanged();

private:
    QCoro::Task<void> end_connection();

    BackendClient *m_backend;
    DeviceStore &m_device;
    RoasterStore &m_roasters;
    AutoConnect *m_auto_connect = nullptr;
    bool m_toggling = false;
    bool m_probing = false;
};

}  // namespace quelvane::ui
