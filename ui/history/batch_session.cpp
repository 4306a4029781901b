/*
 * Turns stored session, event and phase rows and stored curve arrays into the history's value
 * types. Row readers copy each column through the `row_*` helpers, leaving optional fields absent
 * and giving required ones an empty string or 0 when missing. Curve readers parse the stored array
 * and keep only entries whose leading values are usable, so a damaged entry drops one point
 * instead of the whole batch.
 */
#include "history/batch_session.h"

#include "library/row_fields.h"
#include "roasting/stored_curve.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace quelvane::ui {
namespace {

// Gives the number at `index` only when it exists, is a JSON number and is finite; short arrays,
// strings, NaN and infinities all give nullopt.
std::optional<double> finite_at(const Json &array, std::size_t index)
{
    if (index >= array.size() || !array[index].is_number())
        return std::nullopt;
    const double value = array[index].get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

}  // namespace

// Timestamps already ending in Z or a ±hh:mm offset, and empty ones, come back unchanged; any
// other is read as UTC. The first blank becomes 'T' and 'Z' is appended, so 'YYYY-MM-DD hh:mm:ss'
// becomes 'YYYY-MM-DDThh:mm:ssZ'.
QString normalize_timestamp(const QString &stored)
{
    static const QRegularExpression offset(QStringLiteral("[+-]\\d{2}:\\d{2}$"));
    if (stored.isEmpty() || stored.endsWith(QLatin1Char('Z')) || offset.match(stored).hasMatch())
        return stored;
    QString iso = stored;
    if (const qsizetype blank = iso.indexOf(QLatin1Char(' ')); blank >= 0)
        iso[blank] = QLatin1Char('T');
    return iso + QLatin1Char('Z');
}

RoastSession session_from_row(const Json &row)
{
    RoastSession s;
    s.id = row_text(row, "id").value_or(QString());
    s.beanId = row_text(row, "bean_id").value_or(QString());
    s.profileId = row_text(row, "profile_id");
    s.productId = row_text(row, "product_id");
    s.roasterId = row_text(row, "roaster_id").value_or(QString());
    s.startTime = row_text(row, "start_time").value_or(QString());
    s.endTime = row_text(row, "end_time");
    s.chargeTemp = row_number(row, "charge_temp").value_or(0);
    s.chargeWeight = row_number(row, "charge_weight").value_or(0);
    s.dropTemp = row_number(row, "drop_temp");
    s.dropWeight = row_number(row, "drop_weight");
    s.weightLoss = row_number(row, "weight_loss");
    s.weightLossAmount = row_number(row, "weight_loss_amount");
    s.developmentRatio = row_number(row, "development_ratio");
    s.developmentTime = row_number(row, "development_time");
    s.roastingTime = row_number(row, "roasting_time");
    s.firstCrackTime = row_number(row, "first_crack_time");
    s.firstCrackTemp = row_number(row, "first_crack_temp");
    s.secondCrackTime = row_number(row, "second_crack_time");
    s.dryEndTime = row_number(row, "dry_end_time");
    s.dryEndTemp = row_number(row, "dry_end_temp");
    s.roastLevel = row_text(row, "roast_level");
    s.notes = row_text(row, "notes").value_or(QString());
    s.rating = row_int(row, "rating");
    s.ambientTemp = row_number(row, "ambient_temp");
    s.ambientHumidity = row_number(row, "ambient_humidity");
    s.name = row_text(row, "name");
    s.operatorName = row_text(row, "operator");
    s.beanName = row_text(row, "bean_name");
    s.profileName = row_text(row, "profile_name");
    s.productName = row_text(row, "product_name");
    s.roasterName = row_text(row, "roaster_name");
    // Missing created and updated times stay empty strings, since normalize_timestamp returns
    // empty input unchanged.
    s.createdAt = normalize_timestamp(row_text(row, "created_at").value_or(QString()));
    s.updatedAt = normalize_timestamp(row_text(row, "updated_at").value_or(QString()));
    // A null or empty sync time leaves `syncedAt` unset instead of normalizing an empty string.
    if (const auto synced = row_text(row, "synced_at"); synced && !synced->isEmpty())
        s.syncedAt = normalize_timestamp(*synced);
    s.roasterModel = row_text(row, "roaster_model");
    return s;
}

BatchEvent event_from_row(const Json &row)
{
    BatchEvent e;
    e.id = row_number(row, "id").value_or(0);
    e.sessionId = row_text(row, "session_id").value_or(QString());
    e.eventType = row_text(row, "event_type").value_or(QString());
    e.time = row_number(row, "time").value_or(0);
    e.bt = row_number(row, "bt");
    e.et = row_number(row, "et");
    e.automatic = row_flag(row, "auto");
    return e;
}

BatchPhase phase_from_row(const Json &row)
{
    BatchPhase p;
    p.sessionId = row_text(row, "session_id").value_or(QString());
    p.phase = row_text(row, "phase").value_or(QString());
    p.startTime = row_number(row, "start_time").value_or(0);
    p.endTime = row_number(row, "end_time").value_or(0);
    p.duration = row_number(row, "duration").value_or(0);
    p.percentage = row_number(row, "percentage").value_or(0);
    return p;
}

std::vector<DataPoint> points_from_stored(const Json &stored)
{
    const Json points = read_stored_array(stored);
    std::vector<DataPoint> out;
    out.reserve(points.size());
    for (const Json &entry : points) {
        // Entries are positional arrays: time, bt and et at indexes 0 to 2, then ror and the four
        // optional channels at indexes 3 to 7; non-array entries and ones without finite time, bt
        // and et are skipped.
        if (!entry.is_array())
            continue;
        const auto time = finite_at(entry, 0);
        const auto bt = finite_at(entry, 1);
        const auto et = finite_at(entry, 2);
        if (!time || !bt || !et)
            continue;
        DataPoint p;
        p.timestamp = *time;
        p.bt = *bt;
        p.et = *et;
        // NaN marks a point stored without its own RoR (the data table shows "-").
        p.ror = finite_at(entry, 3).value_or(std::numeric_limits<double>::quiet_NaN());
        // Missing or non-finite channel values stay absent rather than being set to 0.
        p.power = finite_at(entry, 4);
        p.airflow = finite_at(entry, 5);
        p.drum_speed = finite_at(entry, 6);
        p.pressure = finite_at(entry, 7);
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<ControlEvent> control_events_from_stored(const Json &stored)
{
    // Relies on clean_stored_control_events to leave only entries with numbers at indexes 0 to 2;
    // these go to make_control_event as a double, an int and a double, in that order.
    const Json cleaned = clean_stored_control_events(read_stored_array(stored));
    std::vector<ControlEvent> out;
    out.reserve(cleaned.size());
    for (const Json &entry : cleaned)
        out.push_back(make_control_event(entry[0].get<double>(), entry[1].get<int>(), entry[2].get<double>()));
    return out;
}

}  // namespace quelvane::ui
