#pragma once

#include "data/library_database.h"
#include "data/timestamps.h"
#include "roasting/profile_trigger.h"

#include <QObject>

#include <vector>

namespace quelvane::ui {

class ProfileStore;

/// The triggers of the profile open in the editor, in their display order. Every write touches the
/// owning profile so that a later sync sees the change.
class TriggerRepository : public QObject
{
    Q_OBJECT

public:
    TriggerRepository(BackendClient *backend, ProfileStore &profiles, LibraryClock clock = {}, QObject *parent = nullptr);

    const QString &profileId() const { return m_profile_id; }
    const std::vector<ProfileTrigger> &triggers() const { return m_triggers; }

    QCoro::Task<StoreResult<void>> load(QString profile_id);
    /// Appends a new trigger (id assigned here) at the end of the list.
    QCoro::Task<StoreResult<ProfileTrigger>> create(ProfileTrigger draft);
    QCoro::Task<StoreResult<ProfileTrigger>> update(ProfileTrigger trigger);
    QCoro::Task<StoreResult<void>> remove(QString id);
    /// A copy named "<name> (copy)" at the end of the list.
    QCoro::Task<StoreResult<ProfileTrigger>> duplicate(QString id);
    /// Moves the trigger at `from` to `to` and stores every position.
    QCoro::Task<StoreResult<void>> move(int from, int to);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> touch();

    LibraryDatabase m_db;
    ProfileStore &m_profiles;
    LibraryClock m_clock;
    QString m_profile_id;
    std::vector<ProfileTrigger> m_triggers;
};

/// A trigger's conditions and actions as the JSON text its row stores.
std::string trigger_conditions_text(const ProfileTrigger &trigger);
std::string trigger_actions_text(const ProfileTrigger &trigger);

}  // namespace quelvane::ui
