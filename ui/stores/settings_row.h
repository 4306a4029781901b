#pragma once

#include "lib/json.h"
#include "stores/general_settings_store.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quelvane::ui {

/// The local settings row (`general_settings`, id 'local') as the application reads it back.
struct SettingsRow
{
    GeneralSettings general;     ///< `replayEnabled` is always false: the row does not hold it
    std::optional<Json> chart;   ///< absent when the column is empty or not readable JSON
    std::optional<Json> events;  ///< likewise
};

/// Inserts the 'local' row or updates every column of it: ?1 … ?33.
extern const QString settings_row_save_sql;
extern const QString settings_row_load_sql;

/// The 33 parameters of the save: the general settings in column order (booleans as 1/0, phase
/// records as JSON text), then the chart and event settings as JSON text and `updated_at`.
Json settings_row_params(const GeneralSettings &general, const Json &chart, const Json &events);

/// Reads a row of "SELECT * FROM general_settings": 1 means true, a NULL `auto_sync_enabled` means
/// true, missing or unreadable columns keep their defaults.
SettingsRow parse_settings_row(const Json &row);

/// A stored time stamp: ISO-8601 ("2026-03-01T08:30:00.250Z") or SQLite's own form
/// ("2026-03-01 08:30:00", UTC). Invalid when it is neither.
QDateTime parse_settings_time(const QString &text);

}  // namespace quelvane::ui
