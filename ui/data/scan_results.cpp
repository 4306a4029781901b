/*
 * Turns register-scanner output into what the scan screen shows and what a register map can take.
 * Changes arrive as JSON payloads and are filtered by change class and by the typed address and
 * value filters. They are formatted for display, and the chosen ones become register-map sensors
 * keyed by address.
 */
#include "data/scan_results.h"

#include "data/row_fields.h"

#include <cmath>
#include <map>

namespace quelvane::ui {

RegisterChange register_change_from_json(const Json &payload)
{
    RegisterChange change;
    change.address = payload.value("address", 0);
    change.area = json_text(payload, "area").value_or(QString());
    // The DB number is set only when the payload carries a number; otherwise it stays unset.
    if (payload.contains("dbNumber") && payload["dbNumber"].is_number())
        change.dbNumber = payload["dbNumber"].get<int>();
    change.oldValue = payload.value("oldValue", 0.0);
    change.newValue = payload.value("newValue", 0.0);
    change.changeType = json_text(payload, "changeType").value_or(QString());
    change.timestamp = payload.value("timestamp", qint64{0});
    return change;
}

QList<int> parse_address_list(const QString &text)
{
    QList<int> addresses;
    // Empty entries are skipped and each entry is trimmed, so " 3, x,,7 " gives [3, 7]; duplicates
    // are kept.
    for (const QString &entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int address = entry.trimmed().toInt(&ok);
        if (ok)
            addresses.append(address);
    }
    return addresses;
}

bool is_shown(const RegisterChange &change, const QString &classFilter, const ResultFilter &filter)
{
    const bool binary = change.changeType == QStringLiteral("binary");
    if (classFilter == QStringLiteral("binary") && !binary)
        return false;
    // Under "significant", binary changes stay visible along with significant ones; only other
    // classes, such as gradual, are hidden.
    if (classFilter == QStringLiteral("significant") && !binary && change.changeType != QStringLiteral("significant"))
        return false;
    const QList<int> include = parse_address_list(filter.includeAddresses);
    if (!include.isEmpty() && !include.contains(change.address))
        return false;
    if (parse_address_list(filter.excludeAddresses).contains(change.address))
        return false;
    bool ok = false;
    const double min = filter.valueMin.trimmed().toDouble(&ok);
    // A change is hidden only when both its old and new values lie below the minimum: with min 10,
    // 5→12 stays shown but 5→8 does not. A min field that is blank or not a number sets no bound,
    // and the max check below works the same way.
    if (ok && change.oldValue < min && change.newValue < min)
        return false;
    const double max = filter.valueMax.trimmed().toDouble(&ok);
    if (ok && change.oldValue > max && change.newValue > max)
        return false;
    return true;
}

QString format_scan_value(double value, const QString &dataType)
{
    // Finite whole values under 1e15 print without decimals, so 12.0 shows as "12"; 3.14159 shows
    // as "3.1416" for float scans and "3.1" otherwise.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'f', dataType == QStringLiteral("float") ? 4 : 1);
}

Json sensors_for_changes(const QList<RegisterChange> &changes, const Json &config)
{
    const bool s7 = config.value("protocol", std::string()) == "s7";
    const bool floats = config.value("dataType", std::string()) == "float";
    std::map<int, const RegisterChange *> by_address;
    for (const RegisterChange &change : changes)
        by_address.emplace(change.address, &change);
    Json sensors = Json::object();
    for (const auto &[address, change] : by_address) {
        Json sensor = Json::object();
        sensor["enabled"] = true;
        // The area in upper case plus the address names the sensor, so area "holding" at address
        // 40 gives "HOLDING 40".
        sensor["name"] = (change->area.toUpper() + QLatin1Char(' ') + QString::number(address)).toStdString();
        sensor["address"] = address;
        if (s7) {
            sensor["dataType"] = floats ? "f32" : "i16";
            sensor["scale"] = 1;
            if (change->dbNumber)
                sensor["dbNumber"] = *change->dbNumber;
        } else {
            // The scanner reads registers as unsigned 16-bit values.
            sensor["dataType"] = "u16";
            sensor["scale"] = 1;
            // Holding-area changes always use function code 3; other areas take the config's
            // function code, or 4 when the config has none.
            sensor["functionCode"] = change->area == QStringLiteral("holding") ? 3 : config.value("functionCode", 4);
            sensor["unitId"] = config.value("unitId", 1);
        }
        sensors["reg_" + std::to_string(address)] = std::move(sensor);
    }
    return sensors;
}

}  // namespace quelvane::ui
