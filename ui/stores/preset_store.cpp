/*
 * Keeps the in-memory list of roaster presets and mirrors each user change into the local library
 * database. loadPresets builds the list from an optional catalogue source followed by the
 * database's built-in and user rows, dropping database rows whose id the catalogue already
 * supplied. Create, update and delete write to the database first and only on success change the
 * list and emit changed plus presetWritten or presetDeleted. A QPointer in each coroutine tells
 * whether the store still exists after an await.
 */
#include "stores/preset_store.h"

#include "data/deletion_log.h"
#include "data/row_fields.h"

#include <QPointer>
#include <QUuid>

namespace quelvane::ui {

PresetStore::PresetStore(BackendClient *backend, LibraryClock clock, QObject *parent)
    : QObject(parent), m_db(backend), m_clock(std::move(clock))
{
}

// Both filters keep the list's order, so the load's sorting carries over.
QList<RoasterPreset> PresetStore::builtInPresets() const
{
    QList<RoasterPreset> out;
    for (const RoasterPreset &preset : m_presets) {
        if (preset.isBuiltIn())
            out.append(preset);
    }
    return out;
}

QList<RoasterPreset> PresetStore::userPresets() const
{
    QList<RoasterPreset> out;
    for (const RoasterPreset &preset : m_presets) {
        if (preset.source == RoasterPreset::user)
            out.append(preset);
    }
    return out;
}

// Linear search returning a copy of the first preset with that id.
std::optional<RoasterPreset> PresetStore::find(const QString &id) const
{
    for (const RoasterPreset &preset : m_presets) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

QCoro::Task<void> PresetStore::loadPresets()
{
    // The loading flag and signal come before the first await so views can show progress.
    QPointer self(this);
    m_loading = true;
    Q_EMIT changed();
    QList<RoasterPreset> presets;
    // Without a catalogue source only the database's presets are listed.
    if (m_catalogue) {
        presets = co_await m_catalogue();
        if (!self)
            co_return;
    }
    std::optional<QString> error;
    // With no database the list is the catalogue alone and no error is recorded.
    if (m_db.available()) {
        auto rows = co_await m_db.query(QString::fromLatin1(
            "SELECT * FROM roaster_presets WHERE source IN ('built-in', 'user') "
            "ORDER BY CASE source WHEN 'built-in' THEN 0 ELSE 1 END, name ASC"));
        if (!self)
            co_return;
        if (rows.ok()) {
            // Example: catalogue gives A and B, the database gives B and C built-in then user U;
            // the result is A, B, C, U, with the catalogue's B.
            for (const Json &row : rows.value()) {
                RoasterPreset preset = preset_from_row(row);
                // A catalogue entry of the same id is the newer copy of a shipped one.
                if (!std::any_of(presets.cbegin(), presets.cend(), [&](const RoasterPreset &p) { return p.id == preset.id; }))
                    presets.append(std::move(preset));
            }
        } else {
            // The list is still replaced below, so the catalogue's presets show alongside the
            // error while earlier database presets are dropped.
            error = rows.error().message;
        }
    }
    m_presets = std::move(presets);
    m_error = error;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<StoreResult<RoasterPreset>> PresetStore::createPreset(RoasterPreset draft)
{
    QPointer self(this);
    // The id, source and timestamps are set here, overriding whatever the draft held; both
    // timestamps take one value.
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    draft.source = RoasterPreset::user;
    draft.createdAt = draft.updatedAt = now_text(m_clock);
    auto stored = co_await m_db.execute(
        QString::fromLatin1("INSERT INTO roaster_presets (%1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                       "?13, ?14, ?15, ?16, ?17, ?18, ?19)")
            .arg(QLatin1String(preset_columns)),
        preset_params(draft));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        // Index equal to the built-in count puts it first among the user presets; with 3 built-ins
        // it lands at index 3, outside the name order.
        m_presets.insert(static_cast<qsizetype>(builtInPresets().size()), draft);
        Q_EMIT changed();
        Q_EMIT presetWritten(draft);
    }
    co_return draft;
}

QCoro::Task<StoreResult<RoasterPreset>> PresetStore::updatePreset(RoasterPreset preset)
{
    // A built-in preset comes back unchanged as a success, with no write and no signal.
    if (preset.isBuiltIn())
        co_return preset;
    QPointer self(this);
    preset.updatedAt = now_text(m_clock);
    // The source='user' clause keeps the statement from changing any non-user row.
    auto stored = co_await m_db.execute(
        QString::fromLatin1("UPDATE roaster_presets SET name=?2, manufacturer=?3, model=?4, capacity=?5, heat_source=?6, "
                       "connection_type=?7, port_name=?8, baud_rate=?9, ip_address=?10, protocol=?11, "
                       "register_map=?12, updated_at=?15, switch_command_map=?16, control_command_map=?17, "
                       "default_port=?18, sampling_interval=?19 WHERE id=?1 AND source='user'"),
        preset_params(preset));
    if (!stored.ok())
        co_return stored.error();
    if (self) {
        // If a reload meanwhile dropped the preset, the list is left as it is but both signals
        // still fire.
        for (RoasterPreset &p : m_presets) {
            if (p.id == preset.id)
                p = preset;
        }
        Q_EMIT changed();
        Q_EMIT presetWritten(preset);
    }
    co_return preset;
}

QCoro::Task<StoreResult<void>> PresetStore::deletePreset(QString id)
{
    const auto preset = find(id);
    // An unknown id or a built-in preset counts as deleted without any write.
    if (!preset || preset->isBuiltIn())
        co_return StoreResult<void>{};
    QPointer self(this);
    // Whether the preset ever reached the server is not known here: every deletion is recorded and
    // forgotten once the server confirmed it (a preset it never held is confirmed at once).
    Json statements = Json::array();
    statements.push_back(DeletionLog::record_statement(QStringLiteral("roaster_presets"), id, now_text(m_clock), false));
    statements.push_back(LibraryDatabase::statement(
        QString::fromLatin1("DELETE FROM roaster_presets WHERE id = ?1 AND source = 'user'"), id_params(id)));
    // The deletion record and the delete run as one batch, so neither lands without the other.
    auto removed = co_await m_db.execute_batch(std::move(statements));
    if (!removed.ok())
        co_return removed.error();
    if (self) {
        m_presets.removeIf(has_id(id));
        Q_EMIT changed();
        Q_EMIT presetDeleted(id);
    }
    co_return StoreResult<void>{};
}

}  // namespace quelvane::ui
