#pragma once

#include "lib/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quelvane::ui {

/// One value the register scanner saw change between two passes.
struct RegisterChange
{
    int address = 0;
    QString area;
    std::optional<int> dbNumber;  // S7 only
    double oldValue = 0;
    double newValue = 0;
    QString changeType;  // "binary", "gradual" or "significant"
    qint64 timestamp = 0;

    friend bool operator==(const RegisterChange &, const RegisterChange &) = default;
};

RegisterChange register_change_from_json(const Json &payload);

/// The texts of the result filter as typed.
struct ResultFilter
{
    QString includeAddresses;
    QString excludeAddresses;
    QString valueMin;
    QString valueMax;
};

/// Comma-separated decimal addresses; entries that are not numbers are left out.
QList<int> parse_address_list(const QString &text);

/// Whether a change stays visible under the class filter ("all", "binary", "significant") and the
/// result filter.
bool is_shown(const RegisterChange &change, const QString &classFilter, const ResultFilter &filter);

/// Whole numbers as they are; others with 4 decimals for "float" scans, else 1.
QString format_scan_value(double value, const QString &dataType);

/// Register-map sensors (the "sensors" member of a register map) for the addresses of `changes`, one
/// per address, in address order, read as the scan read them: ready to paste into a map and rename.
Json sensors_for_changes(const QList<RegisterChange> &changes, const Json &config);

}  // namespace quelvane::ui
