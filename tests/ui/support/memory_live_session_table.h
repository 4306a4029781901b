#pragma once

#include "handoff/live_session_table.h"

#include <QDateTime>

#include <QCoro/QCoroTimer>

#include <chrono>

#include <vector>

namespace quelvane::ui::test {

/// The live-session table held in memory, shared by every device of a test, with the row rules of
/// the remote one: rows are per user, one per session, and a claim changes only a pending row.
class MemoryLiveSessionTable : public LiveSessionTable
{
public:
    struct Row
    {
        QString session_id;
        QString user_id;
        QString source_device;
        QString status;
        QDateTime updated_at;
    };

    QDateTime now = QDateTime::currentDateTimeUtc();
    bool fail_announce = false;
    /// Reads a pending session's status as "active" (a sender that has not seen its receiver yet).
    bool hide_pending = false;
    /// The service cannot be reached for the end of a handoff.
    bool unreachable = false;
    /// How long a claim takes to be answered (a slow network).
    std::chrono::milliseconds claim_delay{0};
    std::vector<Row> rows;
    int searches = 0;
    int status_reads = 0;

    QCoro::Task<bool> complete_open(QString user_id) override
    {
        for (auto &row : rows)
            if (row.user_id == user_id && (row.status == live_status::active || row.status == live_status::pending))
                touch(row, live_status::completed);
        co_return true;
    }
    QCoro::Task<bool> announce(QString session_id, QString user_id, QString source_device) override
    {
        if (fail_announce)
            co_return false;
        if (Row *row = find(session_id)) {
            row->source_device = source_device;
            touch(*row, live_status::active);
        } else {
            rows.push_back(Row{session_id, user_id, source_device, live_status::active, now});
        }
        co_return true;
    }
    QCoro::Task<bool> set_status(QString session_id, QString status) override
    {
        if (Row *row = find(session_id))
            touch(*row, status);
        co_return true;
    }
    QCoro::Task<std::optional<QString>> status_of(QString session_id) override
    {
        ++status_reads;
        if (const Row *row = find(session_id))
            co_return hide_pending && row->status == live_status::pending ? live_status::active : row->status;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<LiveSession>> newest_open(QString user_id, QDateTime fresh_since) override
    {
        ++searches;
        const Row *newest = nullptr;
        for (const auto &row : rows)
            if (row.user_id == user_id && (row.status == live_status::active || row.status == live_status::pending)
                && row.updated_at > fresh_since && (!newest || row.updated_at >= newest->updated_at))
                newest = &row;
        if (!newest)
            co_return std::nullopt;
        co_return LiveSession{newest->session_id, newest->status, newest->source_device, newest->updated_at};
    }
    QCoro::Task<bool> claim(QString session_id) override
    {
        if (claim_delay.count() > 0)
            co_await QCoro::sleepFor(claim_delay);
        Row *row = find(session_id);
        if (!row || row->status != live_status::pending)
            co_return false;
        touch(*row, live_status::handed_off);
        co_return true;
    }
    QCoro::Task<std::optional<bool>> end_handed_off(QString session_id) override
    {
        if (unreachable)
            co_return std::nullopt;
        Row *row = find(session_id);
        if (!row || row->status != live_status::handed_off)
            co_return false;
        touch(*row, live_status::completed);
        co_return true;
    }

    Row *find(const QString &session_id)
    {
        for (auto &row : rows)
            if (row.session_id == session_id)
                return &row;
        return nullptr;
    }

private:
    void touch(Row &row, const QString &status)
    {
        row.status = status;
        row.updated_at = now;
    }
};

}  // namespace quelvane::ui::test
