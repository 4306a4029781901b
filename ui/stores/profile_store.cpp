/*
 * Keeps the list of roast profiles read from the library database; each profile's content (curve
 * points, setpoints, events) is read separately on demand and tracked by its content state.
 * loadProfiles reads the list and per-profile trigger counts, keeps content already read for
 * unchanged rows and merges in changes made during the read. The write methods write first, mostly
 * as one batch, and only on success change the list and emit changed. List changes after an await
 * are guarded by a QPointer, so a store destroyed meanwhile is left alone.
 */
#include "stores/profile_store.h"

#include "data/deletion_log.h"
#include "data/reloaded_list.h"
#include "data/row_fields.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

namespace quelvane::ui {

namespace {

QString new_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// 22 positional parameters, filled by profile_params in the order of profile_columns.
const QString insert_profile = QString::fromUtf8("INSERT INTO roast_profiles (%1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                              "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)")
                                  .arg(QLatin1String(profile_columns));
// The id is the last parameter (?4) here, unlike the other statements.
const QString write_content = QString::fromUtf8(
    "UPDATE roast_profiles SET curve_points_json = ?1, setpoints_json = ?2, events_json = ?3 WHERE id = ?4");
const QString insert_trigger = QString::fromUtf8(
    "INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, persist_after_stop, conditions, actions, "
    "display_order, created_at, updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");

// Gives the copy a new id and owner; missing fields get defaults, e.g. no enabled gives 1 and no
// conditions gives "[]"; both timestamps are now.
Json copied_trigger_params(const Json &row, const QString &profile_id, const QString &now)
{
    return Json::array({new_id().toStdString(), profile_id.toStdString(), row.value("name", Json("")),
                        row.value("enabled", Json(1)), row.value("before_tp", Json(0)), row.value("persist_after_stop", Json(0)),
                        row.value("conditions", Json("[]")), row.value("actions", Json("[]")), row.value("display_order", Json(0)),
                        now.toStdString(), now.toStdString()});
}

}  // namespace

ProfileStore::ProfileStore(BackendClient *backend, LibraryClock clock, QObject *parent)
    : QObject(parent), m_db(backend), m_clock(std::move(clock))
{
}

std::optional<Profile> ProfileStore::find(const QString &id) const
{
    for (const Profile &profile : m_profiles)
        if (profile.id == id)
            return profile;
    return std::nullopt;
}

// Overwrites every entry with that id; an id not in the list changes nothing.
void ProfileStore::replace(const Profile &profile)
{
    for (Profile &p : m_profiles)
        if (p.id == profile.id)
            p = profile;
}

QCoro::Task<void> ProfileStore::loadProfiles()
{
    QPointer self(this);
    m_loading = true;
    Q_EMIT changed();
    // What the list held when the read began: a profile created or deleted here while the read was
    // under way is not in what it returns, and must not vanish or come back with it.
    const QSet<QString> held_before = ids_of(m_profiles);
    auto rows = co_await m_db.query(QString::fromUtf8("SELECT * FROM roast_profiles ORDER BY created_at DESC"));
    if (!self)
        co_return;  // the store (and perhaps the back end) went away meanwhile: nothing more to ask
    // Both reads finish before any state changes, so a failure leaves loading set until the store
    // decides below.
    auto counts = co_await m_db.query(
        QString::fromUtf8("SELECT profile_id, COUNT(*) AS trigger_count FROM profile_triggers GROUP BY profile_id"));
    if (!self)
        co_return;
    // Cleared before the error check so a failed read also ends the loading state.
    m_loading = false;
    // On a failed list read the old list stays as it was and only the error is set.
    if (!rows.ok()) {
        m_error = rows.error().message;
        Q_EMIT changed();
        co_return;
    }
    QHash<QString, int> per_profile;
    // If the counts fail every profile shows 0 triggers, since QHash::value gives 0 for a missing
    // key.
    if (counts.ok()) {
        for (const Json &row : counts.value())
            per_profile.insert(row_text(row, "profile_id").value_or(QString()), row_int(row, "trigger_count").value_or(0));
    } else {
        qWarning("[useProfiles] trigger counts failed: %s", qUtf8Printable(counts.error().message));
    }
    m_error.reset();
    QList<Profile> loaded;
    for (const Json &row : rows.value()) {
        Profile profile = profile_from_row(row);
        profile.triggerCount = per_profile.value(profile.id);
        // Content already read survives a reload of the list.
        if (const auto known = find(profile.id); known && known->content == ProfileContent::loaded
                                                  && known->updatedAt == profile.updatedAt) {
            profile.curvePoints = known->curvePoints;
            profile.setpoints = known->setpoints;
            profile.events = known->events;
            profile.content = known->content;
        }
        loaded.append(std::move(profile));
    }
    m_profiles = keep_changes_made_meanwhile(std::move(loaded), held_before, m_profiles);
    Q_EMIT changed();
}

QCoro::Task<StoreResult<Profile>> ProfileStore::loadProfileContent(QString id)
{
    QPointer self(this);
    std::optional<Profile> profile = find(id);
    if (!profile)
        co_return StoreError{QString::fromUtf8("Profile not found: %1").arg(id)};
    // Content already read is returned without a query.
    if (profile->content == ProfileContent::loaded)
        co_return *profile;
    auto rows = co_await m_db.query(
        QString::fromUtf8("SELECT curve_points_json, setpoints_json, events_json FROM roast_profiles WHERE id = ?1"),
        id_params(id));
    if (!rows.ok() || rows.value().empty()) {
        // Marking readFailed makes updateProfile refuse this profile, so its stored content is
        // never overwritten by unread fields.
        profile->content = ProfileContent::readFailed;
        if (self)
            replace(*profile);
        co_return StoreError{rows.ok() ? QString::fromUtf8("Profile not found: %1").arg(id) : rows.error().message};
    }
    // The list is updated only when the store still exists; the caller gets the profile either
    // way.
    read_profile_content(*profile, rows.value().front());
    if (self) {
        replace(*profile);
        Q_EMIT changed();
    }
    co_return *profile;
}

QCoro::Task<StoreResult<Profile>> ProfileStore::createProfile(Profile draft)
{
    QPointer self(this);
    draft.id = new_id();
    draft.content = ProfileContent::loaded;
    draft.triggerCount = 0;
    draft.isFavorite = false;
    draft.syncedAt.reset();
    Json statements = Json::array();
    statements.push_back(LibraryDatabase::statement(insert_profile, profile_params(draft)));
    // The content write follows the insert in one batch, so a new profile never lands without its
    // content.
    statements.push_back(LibraryDatabase::statement(write_content, profile_content_params(draft)));
    auto stored = co_await m_db.execute_batch(std::move(statements));
    if (!stored.ok())
        co_return stored.error();
    draft.createdAt = draft.updatedAt = now_text(m_clock);
    if (self) {
        m_profiles.prepend(draft);
        Q_EMIT changed();
    }
    co_return draft;
}

QCoro::Task<StoreResult<Profile>> ProfileStore::updateProfile(Profile profile)
{
    QPointer self(this);
    // Any state other than loaded, whether unread or failed, is refused before any write.
    if (profile.content != ProfileContent::loaded)
        co_return StoreError{QString::fromUtf8("The profile's curve, setpoints and events could not be read; they are not "
                                            "saved so that the stored ones are kept.")};
    profile.updatedAt = now_text(m_clock);
    Json params = profile_params(profile);
    // updated_at is appended as ?23 after the 22 parameters of profile_params, matching the
    // statement below.
    params.push_back(profile.updatedAt.toStdString());
    const QString update = QString::fromUtf8(
        "UPDATE roast_profiles SET name=?2, description=?3, bean_id=?4, roaster_id=?5, is_ai_generated=?6, "
        "target_roast_level=?7, charge_temp=?8, turning_point_temp=?9, first_crack_temp=?10, drop_temp=?11, "
        "total_time=?12, drying_phase_end=?13, mailard_phase_end=?14, development_time=?15, start_weight=?16, "
        "expected_weight_loss=?17, end_weight=?18, use_rpm=?19, reference_roast_id=?20, product_id=?21, "
        "product_name=?22, updated_at=?23 WHERE id=?1");
    Json statements = Json::array();
    statements.push_back(LibraryDatabase::statement(update, std::move(params)));
    statements.push_back(LibraryDatabase::statement(write_content, profile_content_params(profile)));
    auto stored = co_await m_db.execute_batch(std::move(statements));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        replace(profile);
        Q_EMIT changed();
    }
    co_return profile;
}

QCoro::Task<StoreResult<void>> ProfileStore::deleteProfile(QString id)
{
    QPointer self(this);
    const QString now = now_text(m_clock);
    // A profile the server already holds keeps a record of its deletion until the server confirmed
    // it, so that a failed remote delete is retried and the next sync does not bring it back.
    Json statements = Json::array();
    statements.push_back(DeletionLog::record_statement(QStringLiteral("roast_profiles"), id, now, true));
    // The triggers are deleted before the profile, in the same batch as the deletion record.
    statements.push_back(LibraryDatabase::statement(QString::fromUtf8("DELETE FROM profile_triggers WHERE profile_id = ?1"), id_params(id)));
    statements.push_back(LibraryDatabase::statement(QString::fromUtf8("DELETE FROM roast_profiles WHERE id = ?1"), id_params(id)));
    auto removed = co_await m_db.execute_batch(std::move(statements));
    if (!removed.ok())
        co_return removed.error();
    if (self) {
        m_profiles.removeIf(has_id(id));
        Q_EMIT changed();
        Q_EMIT profileDeleted(id);
    }
    co_return StoreResult<void>{};
}

QCoro::Task<StoreResult<void>> ProfileStore::toggleFavorite(QString id)
{
    QPointer self(this);
    const auto profile = find(id);
    if (!profile)
        co_return StoreError{QString::fromUtf8("Profile not found: %1").arg(id)};
    // The new value comes from the cached list, e.g. a favourite becomes 0 in the database and
    // false in the list.
    const bool favourite = !profile->isFavorite;
    Json params = Json::array();
    params.push_back(id.toStdString());
    params.push_back(favourite ? 1 : 0);
    auto stored = co_await m_db.execute(QString::fromUtf8("UPDATE roast_profiles SET is_favorite = ?2 WHERE id = ?1"),
                                        std::move(params));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        for (Profile &p : m_profiles)
            if (p.id == id)
                p.isFavorite = favourite;
        Q_EMIT changed();
    }
    co_return StoreResult<void>{};
}

QCoro::Task<StoreResult<Profile>> ProfileStore::duplicateProfile(QString id)
{
    QPointer self(this);
    // Reusing loadProfileContent means a profile whose content cannot be read is not copied, and
    // is marked readFailed.
    auto source = co_await loadProfileContent(id);
    if (!source.ok())
        co_return source.error();
    auto triggers = co_await m_db.query(
        QString::fromUtf8("SELECT name, enabled, before_tp, persist_after_stop, conditions, actions, display_order "
                       "FROM profile_triggers WHERE profile_id = ?1 ORDER BY display_order"),
        id_params(id));
    // A failed trigger read stops before any write.
    if (!triggers.ok())
        co_return triggers.error();

    Profile copy = source.value();
    copy.id = new_id();
    // Example: "Light" becomes "Light (copy)"; a second copy of the copy becomes "Light (copy)
    // (copy)".
    copy.name = copy.name + QString::fromUtf8(" (copy)");
    copy.isFavorite = false;
    copy.syncedAt.reset();
    // The count comes from the rows read, so it matches the triggers inserted below.
    copy.triggerCount = static_cast<int>(triggers.value().size());
    const QString now = now_text(m_clock);
    // The copy and its triggers are one write: a failure leaves no half-copied profile behind.
    Json statements = Json::array();
    statements.push_back(LibraryDatabase::statement(insert_profile, profile_params(copy)));
    statements.push_back(LibraryDatabase::statement(write_content, profile_content_params(copy)));
    // Each trigger row is copied under a new id and attached to the copy.
    for (const Json &row : triggers.value()) {
        statements.push_back(LibraryDatabase::statement(insert_trigger, copied_trigger_params(row, copy.id, now)));
    }
    auto stored = co_await m_db.execute_batch(std::move(statements));
    if (!stored.ok())
        co_return stored.error();
    copy.createdAt = copy.updatedAt = now;
    if (self) {
        m_profiles.prepend(copy);
        Q_EMIT changed();
    }
    co_return copy;
}

// Writes only updated_at; the trigger count is the caller's and is set in the list alone.
QCoro::Task<StoreResult<void>> ProfileStore::touchProfile(QString id, int trigger_count)
{
    QPointer self(this);
    const QString now = now_text(m_clock);
    qInfo("[touchProfile] %s", qUtf8Printable(id));
    Json params = Json::array();
    params.push_back(now.toStdString());
    params.push_back(id.toStdString());
    auto stored = co_await m_db.execute(QString::fromUtf8("UPDATE roast_profiles SET updated_at = ?1 WHERE id = ?2"),
                                        std::move(params));
    if (!stored.ok()) {
        qWarning("[touchProfile] failed: %s", qUtf8Printable(stored.error().message));
        co_return stored.error();
    }
    if (self) {
        for (Profile &p : m_profiles) {
            if (p.id == id) {
                p.updatedAt = now;
                // Every list entry with that id takes the same time and count.
                p.triggerCount = trigger_count;
            }
        }
        Q_EMIT changed();
    }
    co_return StoreResult<void>{};
}

}  // namespace quelvane::ui
