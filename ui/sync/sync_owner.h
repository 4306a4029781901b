#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class BackendClient;

/// Which remote account the local library belongs to. The first sync or push for an account claims
/// a library that has no owner yet; any other account is refused, so that one person's roasters,
/// profiles and batches never flow into another's account, and never get deleted locally as
/// "missing on the server" because a different account's list was read.
class SyncOwner
{
public:
    explicit SyncOwner(BackendClient &backend);

    /// True when the library is `user_id`'s, or was nobody's and now is. False when it belongs to
    /// another account, or when the owner cannot be read or recorded (refusing is the safe answer).
    QCoro::Task<bool> claim(QString user_id);
    /// The owner's account id; empty when the library has none.
    QCoro::Task<QString> owner();

    /// Translation key of the message shown when a sync is refused for another account.
    static constexpr const char *refusal_key = "sync:otherAccount";

private:
    BackendClient &m_backend;
};

}  // namespace quelvane::ui
