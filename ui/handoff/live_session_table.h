#pragma once

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quelvane::ui {

/// The statuses a live session goes through.
namespace live_status {
inline const QString active = QStringLiteral("active");
inline const QString pending = QStringLiteral("handoff_pending");
inline const QString handed_off = QStringLiteral("handed_off");
inline const QString completed = QStringLiteral("completed");
}  // namespace live_status

/// One announced live session as the receiver sees it.
struct LiveSession
{
    QString session_id;
    QString status;
    QString source_device;
    QDateTime updated_at;
};

/// The remote table that announces live sessions and their handoff state (`live_roast_sessions`).
/// Every call answers whether the service accepted it; failures are the caller's to log or ignore.
class LiveSessionTable
{
public:
    virtual ~LiveSessionTable() = default;

    /// Marks the user's sessions that are "active" or "handoff_pending" as "completed".
    virtual QCoro::Task<bool> complete_open(QString user_id) = 0;
    /// Writes the session's row as "active" (one row per session: written over when it exists).
    virtual QCoro::Task<bool> announce(QString session_id, QString user_id, QString source_device) = 0;
    /// Sets the session's status (and its `updated_at` to now).
    virtual QCoro::Task<bool> set_status(QString session_id, QString status) = 0;
    /// The session's status; empty when it cannot be read or there is no row.
    virtual QCoro::Task<std::optional<QString>> status_of(QString session_id) = 0;
    /// The user's newest session that is "active" or "handoff_pending" and was updated after
    /// `fresh_since` (older ones were left behind by a device that went away).
    virtual QCoro::Task<std::optional<LiveSession>> newest_open(QString user_id, QDateTime fresh_since) = 0;
    /// Moves the session from "handoff_pending" to "handed_off" only if it still is pending: true for
    /// the one receiver whose claim changed the row, false for everyone after it.
    virtual QCoro::Task<bool> claim(QString session_id) = 0;
    /// Moves a handed-off session to "completed" only if it still is "handed_off": true for the one
    /// device whose stop (or whose taking the roast back) ends it there; false once the other device
    /// ended it, so that a roast is stored by one device only; nothing when the service cannot say.
    virtual QCoro::Task<std::optional<bool>> end_handed_off(QString session_id) = 0;
};

}  // namespace quelvane::ui
