/*
 * Keeps an in-memory list of roasters in step with the roasters table through LibraryDatabase.
 * Each write awaits its SQL first, then changes the list and selection only on success and only
 * while the store still exists. Without a database, every write returns a translated desktop-only
 * error. Writes emit changed for the screens, and roasterWritten or roasterDeleted for the code
 * that sends the change on. toggleRoaster hands switching off to updateRoaster and switches on
 * with one statement that also clears every other active flag.
 */
#include "stores/roaster_store.h"

#include "data/deletion_log.h"
#include "data/row_fields.h"
#include "services/translator.h"

#include <QPointer>
#include <QUuid>

namespace quelvane::ui {
namespace {

Json pair_params(const QString &first, const QString &second)
{
    // Two positional values for ?1 and ?2, used by toggleRoaster as the target id and the shared
    // timestamp.
    return Json::array({first.toStdString(), second.toStdString()});
}

Json map_params(const Roaster &r)
{
    // Order matches storeMaps' UPDATE: ?1 is the id, then the register, switch-command and
    // control-command maps.
    return Json::array({r.id.toStdString(), json_text_param(r.registerMap), json_text_param(r.switchCommandMap),
                        json_text_param(r.controlCommandMap)});
}

}  // namespace

RoasterStore::RoasterStore(BackendClient *backend, const Translator &translator, LibraryClock clock, QObject *parent)
    : QObject(parent), m_db(backend), m_translator(translator), m_clock(std::move(clock))
{
}

std::optional<Roaster> RoasterStore::activeRoaster() const
{
    // Strictly later wins, so of two active roasters with equal updatedAt the first in list order
    // is kept; with none active the result is nullopt.
    const Roaster *best = nullptr;
    for (const Roaster &roaster : m_roasters) {
        if (roaster.isActive && (best == nullptr || roaster.updatedAt > best->updatedAt))
            best = &roaster;
    }
    return best ? std::optional(*best) : std::nullopt;
}

std::optional<Roaster> RoasterStore::find(const QString &id) const
{
    for (const Roaster &roaster : m_roasters) {
        if (roaster.id == id)
            return roaster;
    }
    return std::nullopt;
}

QCoro::Task<void> RoasterStore::loadRoasters()
{
    // Without a database the list is emptied and announced, so screens show no roasters rather
    // than stale ones.
    if (!m_db.available()) {
        m_roasters.clear();
        Q_EMIT changed();
        co_return;
    }
    QPointer self(this);
    m_loading = true;
    // Announcing m_loading before the await lets the screens show loading while the query runs.
    Q_EMIT changed();
    auto rows = co_await m_db.query(QString::fromLatin1("SELECT * FROM roasters ORDER BY created_at DESC"));
    if (!self)
        co_return;
    m_loading = false;
    if (!rows.ok()) {
        // On failure the previous list stays as it was, alongside the error.
        m_error = rows.error().message;
    } else {
        m_error.reset();
        // A single now is passed to roaster_from_row for every row of this load.
        const QString now = now_text(m_clock);
        m_roasters.clear();
        for (const Json &row : rows.value())
            m_roasters.append(roaster_from_row(row, now));
    }
    Q_EMIT changed();
}

QCoro::Task<StoreResult<Roaster>> RoasterStore::createRoaster(Roaster draft)
{
    if (!m_db.available())
        co_return desktop_only("save");
    QPointer self(this);
    // Any id or timestamps in the draft are overwritten; createdAt and updatedAt get the same
    // value.
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    draft.createdAt = draft.updatedAt = now_text(m_clock);
    // The 27 placeholders mean roaster_params has to supply 25 values in roaster_columns' order,
    // followed here by created_at and updated_at.
    Json params = roaster_params(draft);
    params.push_back(draft.createdAt.toStdString());
    params.push_back(draft.updatedAt.toStdString());
    const QString sql = QString::fromLatin1("INSERT INTO roasters (%1, created_at, updated_at) VALUES (%2)")
                            .arg(QLatin1String(roaster_columns),
                                 QString::fromLatin1("?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                                                "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27"));
    auto stored = co_await m_db.execute(sql, std::move(params));
    if (!stored.ok())
        co_return stored.error();
    // If the store was destroyed during the await, the row is still written and the draft still
    // returned.
    if (self) {
        // Prepending keeps the list newest first, the same order loadRoasters reads with ORDER BY
        // created_at DESC.
        m_roasters.prepend(draft);
        Q_EMIT changed();
        Q_EMIT roasterWritten(draft);
    }
    co_return draft;
}

QCoro::Task<StoreResult<Roaster>> RoasterStore::updateRoaster(Roaster roaster)
{
    if (!m_db.available())
        co_return desktop_only("update");
    QPointer self(this);
    roaster.updatedAt = now_text(m_clock);
    Json params = roaster_params(roaster);
    // roaster_params supplies ?1 (id) through ?25 (is_active), so the appended timestamp becomes
    // ?26, updated_at.
    params.push_back(roaster.updatedAt.toStdString());
    const QString sql = QString::fromLatin1(
        "UPDATE roasters SET name=?2, manufacturer=?3, model=?4, capacity=?5, heat_source=?6, connection_type=?7, "
        "port_name=?8, baud_rate=?9, ip_address=?10, default_port=?11, wifi_address=?12, wifi_port=?13, "
        "use_external_access=?14, external_access_url=?15, external_port=?16, sampling_interval=?17, "
        "wifi_sampling_interval=?18, external_sampling_interval=?19, protocol=?20, register_map=?21, "
        "switch_command_map=?22, control_command_map=?23, preset_id=?24, is_active=?25, updated_at=?26 WHERE id=?1");
    auto stored = co_await m_db.execute(sql, std::move(params));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        replace(roaster);
        Q_EMIT roasterWritten(roaster);
    }
    co_return roaster;
}

QCoro::Task<StoreResult<void>> RoasterStore::deleteRoaster(QString id)
{
    if (!m_db.available())
        co_return desktop_only("delete");
    QPointer self(this);
    // One timestamp serves the deletion log record and the roasterDeleted signal, so both carry
    // the same time.
    const QString now = now_text(m_clock);
    // A roaster the server already holds keeps a record of its deletion until the server confirmed
    // it; otherwise a failed remote delete would let the next sync bring the roaster back.
    Json statements = Json::array();
    statements.push_back(DeletionLog::record_statement(QStringLiteral("roasters"), id, now, true));
    statements.push_back(LibraryDatabase::statement(QString::fromLatin1("DELETE FROM roasters WHERE id = ?1"), id_params(id)));
    // Both statements go in one batch; on error the list and selection stay as they were.
    auto removed = co_await m_db.execute_batch(std::move(statements));
    if (!removed.ok())
        co_return removed.error();
    if (self) {
        m_roasters.removeIf(has_id(id));
        // A selection pointing at the deleted roaster is cleared so the screens don't show a
        // removed record.
        if (m_selected && m_selected->id == id)
            m_selected.reset();
        Q_EMIT changed();
        Q_EMIT roasterDeleted(id, now);
    }
    co_return StoreResult<void>{};
}

QCoro::Task<StoreResult<void>> RoasterStore::toggleRoaster(Roaster roaster)
{
    // Switching off is an ordinary full update with isActive false, emitting roasterWritten for
    // that roaster only.
    if (roaster.isActive) {
        roaster.isActive = false;
        auto updated = co_await updateRoaster(std::move(roaster));
        if (!updated.ok())
            co_return updated.error();
        co_return StoreResult<void>{};
    }
    if (!m_db.available())
        co_return desktop_only("update");
    QPointer self(this);
    const QString now = now_text(m_clock);
    // One statement, so no reader ever sees two active roasters or none in between.
    auto switched = co_await m_db.execute(
        QString::fromLatin1("UPDATE roasters SET is_active = CASE WHEN id = ?1 THEN 1 ELSE 0 END, updated_at = ?2 "
                       "WHERE id = ?1 OR is_active = 1"),
        pair_params(roaster.id, now));
    // Example: with A active and C switched on, the statement sets A to 0 and C to 1, both with
    // the new updated_at; an inactive B is not touched.
    if (!switched.ok())
        co_return switched.error();
    if (self) {
        QList<Roaster> written;
        // Mirrors the SQL on the list for the same rows, keeping a selected copy in step, and
        // collects them so roasterWritten follows changed for each.
        for (Roaster &r : m_roasters) {
            if (r.id == roaster.id || r.isActive) {
                r.isActive = r.id == roaster.id;
                r.updatedAt = now;
                if (m_selected && m_selected->id == r.id)
                    m_selected = r;
                written.append(r);
            }
        }
        Q_EMIT changed();
        for (const Roaster &r : written)
            Q_EMIT roasterWritten(r);
    }
    co_return StoreResult<void>{};
}

QCoro::Task<StoreResult<Roaster>> RoasterStore::storeMaps(Roaster roaster)
{
    if (!m_db.available())
        co_return desktop_only("update");
    QPointer self(this);
    auto stored = co_await m_db.execute(
        QString::fromLatin1("UPDATE roasters SET register_map=?2, switch_command_map=?3, control_command_map=?4 WHERE id=?1"),
        map_params(roaster));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        // find returns a copy; replace writes the new maps into the list and selection. A roaster
        // not in the list leaves the list unchanged, although the row was written.
        if (auto listed = find(roaster.id)) {
            listed->registerMap = roaster.registerMap;
            listed->switchCommandMap = roaster.switchCommandMap;
            listed->controlCommandMap = roaster.controlCommandMap;
            replace(*listed);
        }
    }
    co_return roaster;
}

void RoasterStore::selectRoaster(std::optional<Roaster> roaster)
{
    // The selection is not checked against the list.
    m_selected = std::move(roaster);
    Q_EMIT changed();
}

void RoasterStore::setSyncing(bool syncing)
{
    // An unchanged value emits nothing.
    if (m_syncing == syncing)
        return;
    m_syncing = syncing;
    Q_EMIT changed();
}

void RoasterStore::replace(const Roaster &roaster)
{
    // Every entry with this id is replaced; changed is emitted even when none matched.
    for (Roaster &r : m_roasters) {
        if (r.id == roaster.id)
            r = roaster;
    }
    if (m_selected && m_selected->id == roaster.id)
        m_selected = roaster;
    Q_EMIT changed();
}

StoreError RoasterStore::desktop_only(const char *operation) const
{
    // The key is "roaster:desktopOnly." plus the operation, for example
    // "roaster:desktopOnly.save".
    return StoreError{m_translator.t(QString::fromLatin1("roaster:desktopOnly.") + QLatin1String(operation))};
}

}  // namespace quelvane::ui
