#pragma once

#include "data/library_database.h"
#include "data/roaster.h"
#include "data/timestamps.h"

#include <QList>
#include <QObject>

#include <optional>

namespace quelvane::ui {

class BackendClient;
class Translator;

/// The roasters of the library as the screens see them (not persisted): newest first. Every write
/// goes to the database first; the list changes only once the statement succeeded.
class RoasterStore : public QObject
{
    Q_OBJECT

public:
    RoasterStore(BackendClient *backend, const Translator &translator, LibraryClock clock = {},
                 QObject *parent = nullptr);

    const QList<Roaster> &roasters() const { return m_roasters; }
    const std::optional<Roaster> &selectedRoaster() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool isSyncing() const { return m_syncing; }

    /// The roaster to connect to: the active one; should two ever be marked, the most recently
    /// updated of them.
    std::optional<Roaster> activeRoaster() const;
    std::optional<Roaster> find(const QString &id) const;

    QCoro::Task<void> loadRoasters();
    /// Stores a new roaster (its id and both timestamps are assigned here) at the head of the list.
    QCoro::Task<StoreResult<Roaster>> createRoaster(Roaster draft);
    /// Writes the whole record with a new `updatedAt`.
    QCoro::Task<StoreResult<Roaster>> updateRoaster(Roaster roaster);
    QCoro::Task<StoreResult<void>> deleteRoaster(QString id);
    /// Switches an active roaster off; switches any other on and every other off in one statement,
    /// all with the same `updatedAt`.
    QCoro::Task<StoreResult<void>> toggleRoaster(Roaster roaster);
    /// Keeps a fresh copy of a preset's maps in the roaster's row (no new `updatedAt`: the roaster
    /// itself did not change).
    QCoro::Task<StoreResult<Roaster>> storeMaps(Roaster roaster);
    void selectRoaster(std::optional<Roaster> roaster);
    /// Set by the sync while it runs (the connections screen's "Syncing...").
    void setSyncing(bool syncing);

Q_SIGNALS:
    void changed();
    /// A roaster was created, edited or switched on or off here (for the push that follows).
    void roasterWritten(const quelvane::ui::Roaster &roaster);
    /// A roaster was deleted here at `deletedAt` (for the remote half of the deletion).
    void roasterDeleted(const QString &id, const QString &deletedAt);

private:
    void replace(const Roaster &roaster);
    StoreError desktop_only(const char *operation) const;

    LibraryDatabase m_db;
    const Translator &m_translator;
    LibraryClock m_clock;
    QList<Roaster> m_roasters;
    std::optional<Roaster> m_selected;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_syncing = false;
};

}  // namespace quelvane::ui
