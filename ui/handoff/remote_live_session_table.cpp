/*
 * Implements the live-session table over a remote row service: each method builds filters or a
 * row, awaits one select, update or upsert on `live_roast_sessions` through the shared client, and
 * turns the result into a bool or optional. Every failure is logged by `logged` and reported as
 * false or empty, so callers never see the error itself. Status changes always restamp
 * `updated_at`, which `newest_open` compares against to tell fresh sessions from abandoned ones.
 * `claim` and `end_handed_off` are conditional updates whose outcome depends on whether a row
 * still matched.
 */
#include "handoff/remote_live_session_table.h"

#include "services/remote_table_client.h"

#include <QDebug>

namespace quelvane::ui {

namespace {

// Matches rows whose status is "active" or "handoff_pending", the two states in which a session is
// still open.
RemoteFilter open_statuses()
{
    return RemoteFilter::in(QStringLiteral("status"), {live_status::active, live_status::pending});
}

// The update body for every status change; the timestamp goes with it so each transition counts as
// fresh activity.
QJsonObject status_change(const QString &status)
{
    QJsonObject change;
    change.insert(QStringLiteral("status"), status);
    change.insert(QStringLiteral("updated_at"), remote_instant_now());
    return change;
}

// Writes one warning tagged with the step's name when the call failed and returns whether it
// succeeded, so callers can co_return it directly.
template <class T>
bool logged(const RemoteResult<T> &result, const char *step)
{
    if (!result.ok())
        qWarning().noquote() << "[handoff]" << step << "failed:" << result.error().message;
    return result.ok();
}

}  // namespace

QCoro::Task<bool> RemoteLiveSessionTable::complete_open(QString user_id)
{
    std::vector<RemoteFilter> filters;
    filters.push_back(RemoteFilter::eq(QStringLiteral("user_id"), user_id));
    filters.push_back(open_statuses());
    // Touches every open row of the user at once; rows already handed off or completed keep their
    // status.
    const auto result = co_await m_client.update(table, std::move(filters), status_change(live_status::completed));
    co_return logged(result, "completing open sessions");
}

QCoro::Task<bool> RemoteLiveSessionTable::announce(QString session_id, QString user_id, QString source_device)
{
    QJsonObject row;
    row.insert(QStringLiteral("session_id"), session_id);
    row.insert(QStringLiteral("user_id"), user_id);
    row.insert(QStringLiteral("source_device"), source_device);
    row.insert(QStringLiteral("status"), live_status::active);
    row.insert(QStringLiteral("updated_at"), remote_instant_now());
    QJsonArray rows;
    rows.append(row);
    // One row per roast session: a second handoff of the same roast writes over the first.
    const auto result = co_await m_client.upsert(table, std::move(rows), QStringLiteral("session_id"));
    co_return logged(result, "announcing the session");
}

QCoro::Task<bool> RemoteLiveSessionTable::set_status(QString session_id, QString status)
{
    std::vector<RemoteFilter> filters;
    filters.push_back(RemoteFilter::eq(QStringLiteral("session_id"), session_id));
    const auto result = co_await m_client.update(table, std::move(filters), status_change(status));
    co_return logged(result, "status update");
}

QCoro::Task<std::optional<QString>> RemoteLiveSessionTable::status_of(QString session_id)
{
    RemoteQuery query;
    query.select = QStringLiteral("status");
    query.filters.push_back(RemoteFilter::eq(QStringLiteral("session_id"), session_id));
    // Newest first with a limit of one, so even several rows for the id give a single status.
    query.order = QStringLiteral("updated_at.desc");
    query.limit = 1;
    const auto rows = co_await m_client.select(table, query);
    // A failed read and a missing row both end as nullopt, so a caller cannot tell them apart.
    if (!logged(rows, "status read") || rows.value().isEmpty())
        co_return std::nullopt;
    co_return rows.value().first().toObject().value(QStringLiteral("status")).toString();
}

QCoro::Task<std::optional<LiveSession>> RemoteLiveSessionTable::newest_open(QString user_id, QDateTime fresh_since)
{
    RemoteQuery query;
    query.select = QStringLiteral("session_id,status,source_device,updated_at");
    query.filters.push_back(RemoteFilter::eq(QStringLiteral("user_id"), user_id));
    query.filters.push_back(open_statuses());
    // Strictly after `fresh_since`: a row stamped exactly at that instant counts as stale.
    query.filters.push_back(RemoteFilter::gt(QStringLiteral("updated_at"), remote_instant(fresh_since)));
    query.order = QStringLiteral("updated_at.desc");
    query.limit = 1;
    const auto rows = co_await m_client.select(table, query);
    if (!logged(rows, "search") || rows.value().isEmpty())
        co_return std::nullopt;
    const QJsonObject row = rows.value().first().toObject();
    LiveSession session;
    session.session_id = row.value(QStringLiteral("session_id")).toString();
    session.status = row.value(QStringLiteral("status")).toString();
    session.source_device = row.value(QStringLiteral("source_device")).toString();
    // A missing or unparseable timestamp leaves an invalid QDateTime rather than dropping the row.
    session.updated_at = parse_instant(row.value(QStringLiteral("updated_at")).toString()).value_or(QDateTime());
    // A row without a session id is treated as no open session at all.
    if (session.session_id.isEmpty())
        co_return std::nullopt;
    co_return session;
}

QCoro::Task<bool> RemoteLiveSessionTable::claim(QString session_id)
{
    std::vector<RemoteFilter> filters;
    filters.push_back(RemoteFilter::eq(QStringLiteral("session_id"), session_id));
    // The status filter makes the update conditional, so of two receivers claiming together only
    // the one whose update matched gets true.
    filters.push_back(RemoteFilter::eq(QStringLiteral("status"), live_status::pending));
    const auto result = co_await m_client.update(table, std::move(filters), status_change(live_status::handed_off));
    // Nothing changed means the session was no longer pending: another receiver was first.
    co_return logged(result, "claim") && !result.value().isEmpty();
}

QCoro::Task<std::optional<bool>> RemoteLiveSessionTable::end_handed_off(QString session_id)
{
    std::vector<RemoteFilter> filters;
    filters.push_back(RemoteFilter::eq(QStringLiteral("session_id"), session_id));
    filters.push_back(RemoteFilter::eq(QStringLiteral("status"), live_status::handed_off));
    const auto result = co_await m_client.update(table, std::move(filters), status_change(live_status::completed));
    // Unlike `claim`, a failed call stays distinct from a lost race: nullopt here, false when the
    // row was no longer handed off.
    if (!logged(result, "end of handoff"))
        co_return std::nullopt;
    co_return !result.value().isEmpty();
}

}  // namespace quelvane::ui
