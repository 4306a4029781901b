#pragma once

#include "lib/json.h"
#include "stores/general_settings_store.h"
#include "stores/settings_row.h"

#include <QJsonObject>
#include <QString>

namespace quelvane::ui {

/// The remote copy of the general settings (one per account, keyed on `user_id`): the local row's
/// snake-case fields with booleans as booleans and the phase records, chart and event settings as
/// JSON objects; `updated_at` as a remote instant.
QJsonObject settings_remote_record(const GeneralSettings &general, const Json &chart, const Json &events,
                                   const QString &user_id);

/// Reads a remote record with the local row's rules (missing or mistyped fields keep their defaults,
/// a null `auto_sync_enabled` reads as on). `updatedAt` is the record's instant in the one stored form;
/// empty when the record carries none that can be read.
SettingsRow settings_from_remote(const QJsonObject &record);

}  // namespace quelvane::ui
