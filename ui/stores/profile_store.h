#pragma once

#include "data/library_database.h"
#include "data/profile.h"
#include "data/timestamps.h"

#include <QList>
#include <QObject>

#include <optional>

namespace quelvane::ui {

class BackendClient;

/// The roast profiles of the library (not persisted): newest first. Rows are read without their JSON
/// columns, which a screen reads with `loadProfileContent` before it opens a profile. The list
/// changes only after the database statements succeeded.
class ProfileStore : public QObject
{
    Q_OBJECT

public:
    ProfileStore(BackendClient *backend, LibraryClock clock = {}, QObject *parent = nullptr);

    const QList<Profile> &profiles() const { return m_profiles; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<Profile> find(const QString &id) const;

    /// Every profile with the number of its triggers (one grouped count, not one query per row).
    QCoro::Task<void> loadProfiles();
    /// The profile with its curve, setpoints and events read. A failed read is an error and the
    /// stored copy is marked so that it cannot be saved over the unread columns.
    QCoro::Task<StoreResult<Profile>> loadProfileContent(QString id);
    /// Stores a new profile (id and timestamps assigned here) with its JSON columns, in one batch.
    QCoro::Task<StoreResult<Profile>> createProfile(Profile draft);
    /// Writes the whole record with a new `updatedAt`; refused unless its JSON columns were read.
    QCoro::Task<StoreResult<Profile>> updateProfile(Profile profile);
    QCoro::Task<StoreResult<void>> deleteProfile(QString id);
    QCoro::Task<StoreResult<void>> toggleFavorite(QString id);
    /// A copy named "<name> (copy)" with the source's JSON columns and triggers, written in one batch.
    QCoro::Task<StoreResult<Profile>> duplicateProfile(QString id);
    /// A change of the profile's triggers: a new `updatedAt`, so a later sync pushes the profile.
    QCoro::Task<StoreResult<void>> touchProfile(QString id, int trigger_count);

Q_SIGNALS:
    void changed();
    /// A profile was deleted here (for the remote half of the deletion).
    void profileDeleted(const QString &id);

private:
    void replace(const Profile &profile);

    LibraryDatabase m_db;
    LibraryClock m_clock;
    QList<Profile> m_profiles;
    bool m_loading = false;
    std::optional<QString> m_error;
};

}  // namespace quelvane::ui
