#pragma once

#include "lib/json.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelvane::ui {

/// The roaster connection as every screen sees it (not persisted).
class DeviceStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString disconnected = QStringLiteral("disconnected");
    static inline const QString connecting = QStringLiteral("connecting");
    static inline const QString connected = QStringLiteral("connected");
    static inline const QString error = QStringLiteral("error");

    explicit DeviceStore(QObject *parent = nullptr);

    const QString &status() const { return m_status; }
    const std::optional<Json> &activeRoaster() const { return m_activeRoaster; }
    std::optional<int> activePollIntervalMs() const { return m_activePollIntervalMs; }
    const QStringList &availablePorts() const { return m_availablePorts; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const QString &probeStatus() const { return m_probeStatus; }
    const std::optional<QString> &probeDetail() const { return m_probeDetail; }
    std::optional<double> probeLatency() const { return m_probeLatency; }
    /// When the connection last went (lost, or switched off) and has not come back since.
    const std::optional<QDateTime> &lostSince() const { return m_lostSince; }

    /// Sets the status and clears the error message.
    void setStatus(const QString &status);
    /// Stores the failure text; the status becomes "error".
    void setError(const QString &message);
    void setActiveRoaster(std::optional<Json> roaster);
    void setActivePollIntervalMs(std::optional<int> interval);
    void setAvailablePorts(QStringList ports);

    /// "probing", with detail and latency cleared.
    void startProbe();
    /// Takes `status`, `detail` and `latencyMs` from a probe result.
    void setProbeResult(const Json &result);
    void resetProbe();

Q_SIGNALS:
    void changed();
    void statusChanged(const QString &status);

private:
    void update_status(const QString &status);

    QString m_status = disconnected;
    std::optional<Json> m_activeRoaster;
    std::optional<int> m_activePollIntervalMs;
    QStringList m_availablePorts;
    std::optional<QString> m_errorMessage;
    QString m_probeStatus = QStringLiteral("unknown");
    std::optional<QString> m_probeDetail;
    std::optional<double> m_probeLatency;
    std::optional<QDateTime> m_lostSince;
};

}  // namespace quelvane::ui
