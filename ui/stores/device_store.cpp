/*
 * Tracks the roaster connection status, the active roaster and poll interval, the available ports
 * and the latest probe result, emitting changed after every setter. Status updates go through
 * update_status, which maintains lostSince and emits statusChanged only when the status text
 * actually differs.
 */
#include "stores/device_store.h"

namespace quelvane::ui {

DeviceStore::DeviceStore(QObject *parent) : QObject(parent) {}

// lostSince is cleared on reaching connected and set only on leaving connected. Repeated
// non-connected updates keep the first loss time. changed fires on every call, statusChanged only
// on a real change.
void DeviceStore::update_status(const QString &status)
{
    const bool differs = status != m_status;
    if (status == connected)
        m_lostSince.reset();
    else if (m_status == connected)
        m_lostSince = QDateTime::currentDateTime();
    m_status = status;
    Q_EMIT changed();
    if (differs)
        Q_EMIT statusChanged(m_status);
}

void DeviceStore::setStatus(const QString &status)
{
    m_errorMessage.reset();
    update_status(status);
}

void DeviceStore::setError(const QString &message)
{
    m_errorMessage = message;
    // The message is stored before update_status so listeners to either signal already see the
    // error text.
    update_status(error);
}

void DeviceStore::setActiveRoaster(std::optional<Json> roaster)
{
    m_activeRoaster = std::move(roaster);
    Q_EMIT changed();
}

void DeviceStore::setActivePollIntervalMs(std::optional<int> interval)
{
    m_activePollIntervalMs = interval;
    Q_EMIT changed();
}

void DeviceStore::setAvailablePorts(QStringList ports)
{
    m_availablePorts = std::move(ports);
    Q_EMIT changed();
}

void DeviceStore::startProbe()
{
    m_probeStatus = QStringLiteral("probing");
    m_probeDetail.reset();
    m_probeLatency.reset();
    Q_EMIT changed();
}

void DeviceStore::setProbeResult(const Json &result)
{
    // A missing or non-string key yields nullopt. For a non-object result the lookup is skipped
    // and compared against end().
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = result.is_object() ? result.find(key) : result.end();
        if (it == result.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    // Without a usable status the probe reads "unknown", and without a numeric latencyMs the
    // latency stays cleared.
    m_probeStatus = text("status").value_or(QStringLiteral("unknown"));
    m_probeDetail = text("detail");
    m_probeLatency.reset();
    if (const auto it = result.is_object() ? result.find("latencyMs") : result.end();
        it != result.end() && it->is_number())
        m_probeLatency = it->get<double>();
    Q_EMIT changed();
}

void DeviceStore::resetProbe()
{
    m_probeStatus = QStringLiteral("unknown");
    m_probeDetail.reset();
    m_probeLatency.reset();
    Q_EMIT changed();
}

}  // namespace quelvane::ui
