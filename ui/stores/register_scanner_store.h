#pragma once

#include "data/library_database.h"
#include "data/scan_results.h"
#include "services/backend_client.h"

#include <QList>
#include <QObject>

#include <optional>

namespace quelvane::ui {

/// The register scanner card's state (not persisted): the request to send, the changes received
/// (the last 500), the filters, and the scanner's last status and pass counts.
class RegisterScannerStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int kept_changes = 500;

    explicit RegisterScannerStore(BackendClient *backend, QObject *parent = nullptr);

    static Json default_config();

    bool isScanning() const { return m_scanning; }
    const Json &config() const { return m_config; }
    const QList<RegisterChange> &changes() const { return m_changes; }
    const QString &filter() const { return m_filter; }
    const ResultFilter &resultFilter() const { return m_result_filter; }
    const std::optional<Json> &status() const { return m_status; }
    const std::optional<Json> &snapshot() const { return m_snapshot; }
    const std::optional<QString> &startError() const { return m_start_error; }

    /// The changes the filters let through, newest first.
    QList<RegisterChange> visibleChanges() const;

    void setConfig(Json config);
    void setFilter(const QString &filter);
    void setResultFilter(ResultFilter filter);
    void clear();

    /// Listens for the scanner's events, then starts a scan with the current request.
    QCoro::Task<StoreResult<void>> start();
    QCoro::Task<void> stop();
    /// Stops listening (leaving the card); a running scan goes on in the back end.
    void detach();

Q_SIGNALS:
    void changed();

private:
    void subscribe();

    BackendClient *m_backend;
    Json m_config = default_config();
    bool m_scanning = false;
    QList<RegisterChange> m_changes;
    QString m_filter = QStringLiteral("all");
    ResultFilter m_result_filter;
    std::optional<Json> m_status;
    std::optional<Json> m_snapshot;
    std::optional<QString> m_start_error;
    BackendClient::Subscription m_status_events;
    BackendClient::Subscription m_change_events;
    BackendClient::Subscription m_snapshot_events;
};

}  // namespace quelvane::ui
