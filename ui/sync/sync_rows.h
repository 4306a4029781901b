#pragma once

#include "data/roaster.h"
#include "data/roaster_preset.h"
#include "lib/json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelvane::ui {

/// The remote table interface speaks Qt's JSON; the back end and the records speak `Json`.
Json to_json_value(const QJsonValue &value);
QJsonValue to_qjson(const Json &value);

/// An instant in the one form the library stores and sends (ISO-8601 UTC, milliseconds, "Z"); text
/// that is no instant is kept as it is.
QString canonical_instant(const QString &text);
/// How two instants compare (negative, zero, positive), read as instants; nothing when either does
/// not parse.
std::optional<int> compare_instants(const QString &a, const QString &b);

// ---- roasters --------------------------------------------------------------------------------

/// The remote `roasters` row of a roaster: the written columns with booleans as booleans, the maps as
/// JSON text, both instants and `user_id`. `is_active` belongs to each device and is never sent.
QJsonObject roaster_to_remote(const Roaster &roaster, const QString &user_id);
/// A remote `roasters` row as a record; `isActive` false (the caller keeps the device's own value).
Roaster roaster_from_remote(const QJsonObject &row);

/// What a roaster sync does with each row, decided from both lists alone.
struct RoasterSyncPlan
{
    QList<Roaster> pull;         ///< remote only: written here (inactive)
    QList<Roaster> update;       ///< remote later: written here, `isActive` and local-only fields kept
    QList<Roaster> push;         ///< local later, or local only and never synced
    QList<Roaster> keep;         ///< equal instants: nothing to send or write
    QStringList remove;          ///< deleted on the server, or synced before and gone from it
    QStringList remove_server_deleted;  ///< the part of `remove` the server marked deleted
};

/// `local` is the library, `remote_live` the account's roasters without `deleted_at`,
/// `remote_deleted` the ids the server marked deleted, `deleted_here` the ids deleted here whose
/// deletion has not reached the server yet (never brought back by a pull).
RoasterSyncPlan plan_roaster_sync(const QList<Roaster> &local, const QList<Roaster> &remote_live,
                                  const QSet<QString> &remote_deleted, const QSet<QString> &deleted_here);

// ---- presets ---------------------------------------------------------------------------------

/// The remote `roaster_presets` row of a user preset, with the register map's sensors as `channels`.
QJsonObject preset_to_remote(const RoasterPreset &preset, const QString &user_id);

// ---- profiles --------------------------------------------------------------------------------

/// A local `roast_profiles` row (every column) as the remote row: booleans as booleans, the three JSON
/// columns as JSON values, instants in the one form, `user_id` added, `synced_at` left out.
QJsonObject profile_row_to_remote(const Json &row, const QString &user_id);
/// A remote profile row as the values of the local columns, in `profile_write_columns` order.
Json profile_remote_to_params(const QJsonObject &row);
/// The columns a pulled profile writes (?1 …), `synced_at` last.
extern const char *const profile_write_columns;

/// A local `profile_triggers` row as the remote row (without `profile_id` and `user_id`, which the
/// push function fills) and a remote trigger row as the local statement's values.
QJsonObject trigger_row_to_remote(const Json &row);
Json trigger_remote_to_params(const QJsonObject &row, const QString &profile_id);
extern const char *const trigger_insert_sql;

/// What a profile sync does with each row.
struct ProfileSyncPlan
{
    QStringList pull;     ///< remote only
    QStringList update;   ///< remote later
    QStringList push;     ///< local later, or local only and never synced
    QStringList keep;     ///< equal (or unreadable) instants
    QStringList remove;   ///< synced before and gone from the server
};

/// `local` and `remote` are rows with `id`, `updated_at` and (local) `synced_at`; `deleted_here` the
/// ids deleted here whose deletion has not reached the server yet.
ProfileSyncPlan plan_profile_sync(const Json &local, const QJsonArray &remote, const QSet<QString> &deleted_here);

}  // namespace quelvane::ui
