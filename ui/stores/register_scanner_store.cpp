/*
 * Keeps the register scanner card's state and drives a scan in the back end. start subscribes to
 * the three scan event streams before calling start_register_scan, and the event handlers fill the
 * status, the snapshot and a bounded list of changes. Setters and handlers each emit changed, so
 * the card re-reads the getters. A status of stopped or error clears the scanning flag without
 * stop being called, while stop and detach release the subscriptions.
 */
#include "stores/register_scanner_store.h"

#include <QPointer>

namespace quelvane::ui {
namespace {

// The back end command takes the whole scan request under a single "request" key.
Json request_arguments(const Json &config)
{
    return Json{{"request", config}};
}

}  // namespace

RegisterScannerStore::RegisterScannerStore(BackendClient *backend, QObject *parent) : QObject(parent), m_backend(backend)
{
}

Json RegisterScannerStore::default_config()
{
    return Json::parse(R"({"protocol": "modbus", "unitId": 1, "functionCode": 3, "area": "db", "dbNumber": 1,
                           "dataType": "int", "startAddress": 0, "endAddress": 999, "scanIntervalMs": 200})");
}

QList<RegisterChange> RegisterScannerStore::visibleChanges() const
{
    QList<RegisterChange> visible;
    // m_changes is kept oldest first, so walking it backwards yields newest first: changes A, B, C
    // are returned as C, B, A before filtering.
    for (auto it = m_changes.crbegin(); it != m_changes.crend(); ++it) {
        if (is_shown(*it, m_filter, m_result_filter))
            visible.append(*it);
    }
    return visible;
}

void RegisterScannerStore::setConfig(Json config)
{
    m_config = std::move(config);
    Q_EMIT changed();
}

void RegisterScannerStore::setFilter(const QString &filter)
{
    m_filter = filter;
    Q_EMIT changed();
}

void RegisterScannerStore::setResultFilter(ResultFilter filter)
{
    m_result_filter = std::move(filter);
    Q_EMIT changed();
}

void RegisterScannerStore::clear()
{
    m_changes.clear();
    Q_EMIT changed();
}

void RegisterScannerStore::subscribe()
{
    // Releasing earlier subscriptions first keeps a repeated start from registering each handler
    // twice, which would append every change twice.
    detach();
    m_status_events = m_backend->subscribe(QStringLiteral("register-scan:status"), this, [this](const Json &payload) {
        m_status = payload;
        const std::string status = payload.value("status", std::string());
        // Other statuses leave the flag as it is; only stopped or error mark the scan as over.
        if (status == "stopped" || status == "error")
            m_scanning = false;
        Q_EMIT changed();
    });
    m_snapshot_events = m_backend->subscribe(QStringLiteral("register-scan:snapshot"), this, [this](const Json &payload) {
        m_snapshot = payload;
        Q_EMIT changed();
    });
    m_change_events = m_backend->subscribe(QStringLiteral("register-scan:change"), this, [this](const Json &payload) {
        m_changes.append(register_change_from_json(payload));
        // Drops the oldest entries so that at most kept_changes remain; at 501 entries the first
        // one is removed.
        if (m_changes.size() > kept_changes)
            m_changes.remove(0, m_changes.size() - kept_changes);
        Q_EMIT changed();
    });
}

QCoro::Task<StoreResult<void>> RegisterScannerStore::start()
{
    if (m_backend == nullptr)
        co_return StoreError{QString::fromLatin1("No back end")};
    // Detects that the store was destroyed while the call was awaited, so no member is touched
    // afterwards.
    QPointer self(this);
    // Subscribing before the call means events sent as soon as the scan starts are not missed.
    subscribe();
    m_start_error.reset();
    m_status.reset();
    m_snapshot.reset();
    auto started = co_await m_backend->call(QString::fromLatin1("start_register_scan"), request_arguments(m_config));
    if (!self)
        co_return StoreResult<void>{};
    if (!started.ok()) {
        m_start_error = QString::fromStdString(started.error().text);
        Q_EMIT changed();
        co_return StoreError{*m_start_error};
    }
    m_scanning = true;
    // Cleared only after a successful start, so a failed start keeps the previous results; changes
    // that arrived during the await are dropped as well.
    m_changes.clear();
    Q_EMIT changed();
    co_return StoreResult<void>{};
}

QCoro::Task<void> RegisterScannerStore::stop()
{
    if (m_backend == nullptr)
        co_return;
    QPointer self(this);
    (void)co_await m_backend->call(QString::fromLatin1("stop_register_scan"));
    if (!self)
        co_return;
    m_scanning = false;
    detach();
    Q_EMIT changed();
}

void RegisterScannerStore::detach()
{
    m_status_events.release();
    m_change_events.release();
    m_snapshot_events.release();
}

}  // namespace quelvane::ui
