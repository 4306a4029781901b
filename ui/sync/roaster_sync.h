#pragma once

#include "data/deletion_log.h"
#include "data/roaster.h"
#include "sync/sync_access.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class RoasterStore;

/// The roasters' side of the remote service: a push after each local write, the remote half of a
/// deletion, and the full sync behind the connections screen's "Sync".
class RoasterSync : public QObject
{
    Q_OBJECT

public:
    RoasterSync(SyncServices services, RoasterStore &roasters, QObject *parent = nullptr);

    /// Upserts the roaster into the account's remote list (when pushes are on and the library is the
    /// signed-in account's) and marks it synced once the server confirmed it. True when confirmed.
    QCoro::Task<bool> push(Roaster roaster);
    /// Marks a roaster deleted here as deleted on the server; the recorded deletion is forgotten once
    /// the server confirmed it, and sent again by the next sync otherwise.
    QCoro::Task<void> sendDeletion(QString id, QString deleted_at);
    /// Recorded deletions first, then both lists merged: the later side of each roaster wins (equal:
    /// this one stands), and which roaster is active stays this device's own.
    QCoro::Task<SyncResult> syncRoasters();

    /// Every push and deletion that the stores' writes start, until `this` goes.
    void followStore();

private:
    QCoro::Task<void> send_recorded_deletions(const SyncAccount &account, QSet<QString> &still_pending);

    SyncServices m_services;
    RoasterStore &m_roasters;
    DeletionLog m_deletions;
};

}  // namespace quelvane::ui
