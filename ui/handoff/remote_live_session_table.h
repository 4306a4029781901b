#pragma once

#include "handoff/live_session_table.h"

namespace quelvane::ui {

class RemoteTableClient;

/// The live sessions in the remote service's `live_roast_sessions` table. Searches name the user
/// themselves rather than trusting the service's row rules alone.
class RemoteLiveSessionTable : public LiveSessionTable
{
public:
    static inline const QString table = QStringLiteral("live_roast_sessions");

    explicit RemoteLiveSessionTable(RemoteTableClient &client) : m_client(client) {}

    QCoro::Task<bool> complete_open(QString user_id) override;
    QCoro::Task<bool> announce(QString session_id, QString user_id, QString source_device) override;
    QCoro::Task<bool> set_status(QString session_id, QString status) override;
    QCoro::Task<std::optional<QString>> status_of(QString session_id) override;
    QCoro::Task<std::optional<LiveSession>> newest_open(QString user_id, QDateTime fresh_since) override;
    QCoro::Task<bool> claim(QString session_id) override;
    QCoro::Task<std::optional<bool>> end_handed_off(QString session_id) override;

private:
    RemoteTableClient &m_client;
};

}  // namespace quelvane::ui
