/*
 * Turns the connections screen's roaster commands into store and back-end calls: switching a
 * roaster on or off, deleting it, and probing its address. Each coroutine holds a QPointer to
 * itself and checks it after an await, returning early once the object is gone. setActive and
 * probe each keep a busy flag that refuses overlapping calls and emit busyChanged around the work.
 * Ending a connection goes through AutoConnect when one is set; otherwise it clears the device
 * store and sends serial_disconnect.
 */
#include "stores/roaster_actions.h"

#include "data/connection_target.h"
#include "services/backend_client.h"
#include "stores/auto_connect.h"
#include "stores/device_store.h"
#include "stores/roaster_store.h"

#include <QDebug>
#include <QPointer>

namespace quelvane::ui {
namespace {

Json probe_arguments(const Roaster &roaster)
{
    return Json{{"request", probe_request(roaster)}};
}

Json failed_probe()
{
    return Json{{"status", "unreachable"}, {"detail", "Probe failed"}};
}

}  // namespace

RoasterActions::RoasterActions(BackendClient *backend, DeviceStore &device, RoasterStore &roasters, QObject *parent)
    : QObject(parent), m_backend(backend), m_device(device), m_roasters(roasters)
{
}

bool RoasterActions::isDeviceRoaster(const Roaster &roaster) const
{
    const auto &active = m_device.activeRoaster();
    // Compares the "id" field of the device store's active roaster JSON with the roaster's id;
    // with no active roaster the answer is false.
    return active && active->value("id", std::string()) == roaster.id.toStdString();
}

QCoro::Task<void> RoasterActions::end_connection()
{
    // When AutoConnect is set, it does the whole disconnection and the device store is not touched
    // here.
    if (m_auto_connect != nullptr) {
        co_await m_auto_connect->disconnectDevice();
        co_return;
    }
    m_device.setActiveRoaster(std::nullopt);
    m_device.setStatus(DeviceStore::disconnected);
    if (m_backend != nullptr)
        (void)co_await m_backend->call(QString::fromLatin1("serial_disconnect"));
}

QCoro::Task<StoreResult<void>> RoasterActions::setActive(Roaster roaster, bool on)
{
    // A running toggle, or a roaster already in the requested state, yields success without any
    // write.
    if (m_toggling || roaster.isActive == on)
        co_return StoreResult<void>{};
    QPointer self(this);
    m_toggling = true;
    Q_EMIT busyChanged();
    // Only switching off the roaster the device is on counts; switching a roaster on never
    // disconnects here.
    const bool was_connected_to_it = !on && isDeviceRoaster(roaster);
    // The device store shows disconnected before the toggle's write starts, while
    // serial_disconnect waits until that write is done.
    if (was_connected_to_it) {
        m_device.setActiveRoaster(std::nullopt);
        m_device.setStatus(DeviceStore::disconnected);
    }
    auto toggled = co_await m_roasters.toggleRoaster(roaster);
    if (!self)
        co_return toggled;
    if (was_connected_to_it && m_backend != nullptr) {
        auto ended = co_await m_backend->call(QString::fromLatin1("serial_disconnect"));
        if (!self)
            co_return toggled;
        // A failed disconnect is only logged; the caller still gets the toggle's own result.
        if (!ended.ok())
            qWarning().noquote() << "[RoasterActions] disconnect failed:" << QString::fromStdString(ended.error().text);
    }
    m_toggling = false;
    Q_EMIT busyChanged();
    co_return toggled;
}

QCoro::Task<StoreResult<void>> RoasterActions::remove(Roaster roaster)
{
    QPointer self(this);
    if (isDeviceRoaster(roaster)) {
        co_await end_connection();
        if (!self)
            co_return StoreError{QString::fromLatin1("closed")};
    }
    // The delete runs after end_connection whatever that produced, because end_connection reports
    // no outcome.
    co_return co_await m_roasters.deleteRoaster(roaster.id);
}

QCoro::Task<void> RoasterActions::probe(Roaster roaster)
{
    if (m_probing || m_backend == nullptr)
        co_return;
    QPointer self(this);
    m_probing = true;
    m_device.startProbe();
    Q_EMIT busyChanged();
    auto outcome = co_await m_backend->call(QString::fromLatin1("serial_probe"), probe_arguments(roaster));
    if (!self)
        co_return;
    // Any failed call is shown as the "unreachable" result rather than left unanswered.
    m_device.setProbeResult(outcome.ok() ? outcome.value() : failed_probe());
    m_probing = false;
    Q_EMIT busyChanged();
}

QCoro::Task<StoreResult<Json>> RoasterActions::probeOnce(Roaster roaster)
{
    if (m_backend == nullptr)
        co_return StoreError{QString::fromLatin1("No back end")};
    auto outcome = co_await m_backend->call(QString::fromLatin1("serial_probe"), probe_arguments(roaster));
    if (!outcome.ok())
        co_return StoreError{QString::fromStdString(outcome.error().text)};
    // probeOnce uses neither the device store nor m_probing, so it can run while probe does.
    co_return std::move(outcome).value();
}

}  // namespace quelvane::ui
