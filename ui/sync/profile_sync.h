#pragma once

#include "data/deletion_log.h"
#include "sync/sync_access.h"

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class ProfileStore;

/// A product of the signed-in user's roastery, for a profile's product choice.
struct Product
{
    QString id;
    QString name;
    QString code;

    /// The name, with the code in brackets when there is one.
    QString label() const;
    friend bool operator==(const Product &, const Product &) = default;
};

/// The profiles' side of the remote service: the full sync behind the profile list's "Sync" (each
/// profile pushed with its triggers in one atomic call), the remote half of a deletion, and the
/// roastery's product catalogue.
class ProfileSync : public QObject
{
    Q_OBJECT

public:
    ProfileSync(SyncServices services, ProfileStore &profiles, QObject *parent = nullptr);

    /// Recorded deletions first, then both lists merged: the later side wins (equal: this one stands);
    /// triggers travel with their profile. The store rereads the list afterwards.
    QCoro::Task<SyncResult> syncProfiles();
    /// Deletes a profile deleted here on the server; the recorded deletion is forgotten once the
    /// server confirmed it, and sent again by the next sync otherwise.
    QCoro::Task<void> sendDeletion(QString id);
    /// The active products of the user's first active roastery, in display order; empty without a
    /// user, a roastery or the service.
    QCoro::Task<QList<Product>> products();

    bool isSyncing() const { return m_syncing; }
    /// The remote halves of the store's deletions, until `this` goes.
    void followStore();

Q_SIGNALS:
    void syncingChanged(bool syncing);

private:
    void set_syncing(bool syncing);

    SyncServices m_services;
    ProfileStore &m_profiles;
    DeletionLog m_deletions;
    bool m_syncing = false;
};

/// The list's line for a finished sync: the first error, or the counts.
QString sync_summary(const SyncResult &result, const Translator &translator);

}  // namespace quelvane::ui
