/*
 * Holds in memory the triggers of one loaded profile, ordered by display_order, and mirrors every
 * change into the profile_triggers table. Each write runs its statement first. Only on success
 * does it update the list, emit changed and touch the owning profile with the current trigger
 * count. A QPointer is checked after each await, so a repository destroyed meanwhile is left
 * alone. Conditions and actions are stored as JSON text.
 */
#include "stores/trigger_repository.h"

#include "data/row_fields.h"
#include "stores/profile_store.h"

#include <QPointer>
#include <QUuid>

namespace quelvane::ui {

namespace {

// Ids are random UUID text without braces, for new triggers and for every copied condition and
// action.
std::string new_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

}  // namespace

std::string trigger_conditions_text(const ProfileTrigger &trigger)
{
    Json out = Json::array();
    for (const TriggerCondition &c : trigger.conditions)
        out.push_back(Json{{"id", c.id}, {"condition", c.condition}, {"operation", c.operation}, {"value", c.value}});
    return out.dump();
}

std::string trigger_actions_text(const ProfileTrigger &trigger)
{
    Json out = Json::array();
    for (const TriggerAction &a : trigger.actions) {
        Json action{{"id", a.id}, {"action", a.action}, {"value", a.value}};
        // Timer fields are written only when the timer is on or has a positive duration, so an
        // action without a timer stores just id, action and value.
        if (a.timer_enabled || a.timer_duration > 0) {
            action["timerEnabled"] = a.timer_enabled;
            action["timerDuration"] = a.timer_duration;
        }
        out.push_back(std::move(action));
    }
    return out.dump();
}

namespace {

// Statement parameters, built apart from the coroutines that send them.
Json insert_params(const ProfileTrigger &t, const std::string &now)
{
    // Booleans go in as 1 or 0. The order matches ?1 to ?11 of the insert in create, with now as
    // both created_at and updated_at.
    return Json::array({t.id, t.profile_id, t.name, t.enabled ? 1 : 0, t.before_tp ? 1 : 0, t.persist_after_stop ? 1 : 0,
                        trigger_conditions_text(t), trigger_actions_text(t), t.order, now, now});
}

Json update_params(const ProfileTrigger &t, const std::string &now)
{
    // Matches ?1 to ?8 of the update: the id is ?1 for the WHERE clause, and profile_id and
    // display_order stay as stored.
    return Json::array({t.id, t.name, t.enabled ? 1 : 0, t.before_tp ? 1 : 0, t.persist_after_stop ? 1 : 0,
                        trigger_conditions_text(t), trigger_actions_text(t), now});
}

Json order_params(int position, const std::string &now, const std::string &id)
{
    return Json::array({position, now, id});
}

}  // namespace

TriggerRepository::TriggerRepository(BackendClient *backend, ProfileStore &profiles, LibraryClock clock, QObject *parent)
    : QObject(parent), m_db(backend), m_profiles(profiles), m_clock(std::move(clock))
{
}

QCoro::Task<StoreResult<void>> TriggerRepository::load(QString profile_id)
{
    QPointer self(this);
    // The id is set and the list cleared before the query, so a later load replaces m_profile_id.
    // The check after the await then drops the rows of a load that another load overtook.
    m_profile_id = profile_id;
    m_triggers.clear();
    auto rows = co_await m_db.query(
        QString::fromUtf8("SELECT * FROM profile_triggers WHERE profile_id = ?1 ORDER BY display_order ASC"),
        id_params(profile_id));
    if (!rows.ok())
        co_return rows.error();
    if (self && m_profile_id == profile_id) {
        for (const Json &row : rows.value())
            m_triggers.push_back(ProfileTrigger::from_row(row));
        Q_EMIT changed();
    }
    co_return StoreResult<void>{};
}

QCoro::Task<StoreResult<ProfileTrigger>> TriggerRepository::create(ProfileTrigger draft)
{
    QPointer self(this);
    // The draft goes to the profile loaded now, after the last held trigger: with three triggers
    // held its order is 3.
    draft.id = new_id();
    draft.profile_id = m_profile_id.toStdString();
    draft.order = static_cast<int>(m_triggers.size());
    const std::string now = now_text(m_clock).toStdString();
    Json params = insert_params(draft, now);
    auto stored = co_await m_db.execute(
        QString::fromUtf8("INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, persist_after_stop, "
                       "conditions, actions, display_order, created_at, updated_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
        std::move(params));
    if (!stored.ok())
        co_return stored.error();
    // If the repository is gone, the row stays stored and the draft is still returned; only the
    // list update and the touch are skipped.
    if (self) {
        m_triggers.push_back(draft);
        Q_EMIT changed();
        co_await touch();
    }
    co_return draft;
}

QCoro::Task<StoreResult<ProfileTrigger>> TriggerRepository::update(ProfileTrigger trigger)
{
    QPointer self(this);
    Json params = update_params(trigger, now_text(m_clock).toStdString());
    auto stored = co_await m_db.execute(
        QString::fromUtf8("UPDATE profile_triggers SET name = ?2, enabled = ?3, before_tp = ?4, persist_after_stop = ?5, "
                       "conditions = ?6, actions = ?7, updated_at = ?8 WHERE id = ?1"),
        std::move(params));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        // A held trigger with this id is replaced. An id not held leaves the list as it is but
        // still emits changed and touches.
        for (ProfileTrigger &t : m_triggers)
            if (t.id == trigger.id)
                t = trigger;
        Q_EMIT changed();
        co_await touch();
    }
    co_return trigger;
}

QCoro::Task<StoreResult<void>> TriggerRepository::remove(QString id)
{
    QPointer self(this);
    auto removed = co_await m_db.execute(QString::fromUtf8("DELETE FROM profile_triggers WHERE id = ?1"), id_params(id));
    if (!removed.ok())
        co_return removed.error();
    if (self) {
        std::erase_if(m_triggers, [&](const ProfileTrigger &t) { return t.id == id.toStdString(); });
        Q_EMIT changed();
        co_await touch();
    }
    co_return StoreResult<void>{};
}

QCoro::Task<StoreResult<ProfileTrigger>> TriggerRepository::duplicate(QString id)
{
    // Only the held list is searched, so an id that is not loaded gives the not-found error.
    // create assigns the copy's new id, and its conditions and actions get fresh ids here.
    for (const ProfileTrigger &t : m_triggers) {
        if (t.id != id.toStdString())
            continue;
        ProfileTrigger copy = t;
        copy.name += " (copy)";
        for (TriggerCondition &c : copy.conditions)
            c.id = new_id();
        for (TriggerAction &a : copy.actions)
            a.id = new_id();
        co_return co_await create(std::move(copy));
    }
    co_return StoreError{QString::fromUtf8("Trigger not found: %1").arg(id)};
}

QCoro::Task<StoreResult<void>> TriggerRepository::move(int from, int to)
{
    QPointer self(this);
    const int count = static_cast<int>(m_triggers.size());
    // Out-of-range indices, or from equal to to, do nothing and report success.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        co_return StoreResult<void>{};
    // Works on a copy, so a failed batch leaves m_triggers as it was. Moving from 0 to 2 in
    // [A,B,C] erases A to get [B,C], then inserts it at 2 to get [B,C,A].
    std::vector<ProfileTrigger> reordered = m_triggers;
    ProfileTrigger moved = reordered[static_cast<std::size_t>(from)];
    reordered.erase(reordered.begin() + from);
    reordered.insert(reordered.begin() + to, std::move(moved));
    const std::string now = now_text(m_clock).toStdString();
    Json statements = Json::array();
    // Every trigger is renumbered from 0 in one batch, so the stored positions stay gapless.
    for (std::size_t i = 0; i < reordered.size(); ++i) {
        reordered[i].order = static_cast<int>(i);
        statements.push_back(LibraryDatabase::statement(
            QString::fromUtf8("UPDATE profile_triggers SET display_order = ?1, updated_at = ?2 WHERE id = ?3"),
            order_params(static_cast<int>(i), now, reordered[i].id)));
    }
    auto stored = co_await m_db.execute_batch(std::move(statements));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        m_triggers = std::move(reordered);
        Q_EMIT changed();
        co_await touch();
    }
    co_return StoreResult<void>{};
}

// The touch result is discarded, so a failed touch never fails the write that called it.
QCoro::Task<void> TriggerRepository::touch()
{
    (void)co_await m_profiles.touchProfile(m_profile_id, static_cast<int>(m_triggers.size()));
}

}  // namespace quelvane::ui
