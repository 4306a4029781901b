/*
 * Reads and writes a roast profile's database columns and its JSON content: curve points, setpoint
 * schedule and events. The readers accept values wrapped in text, missing, or of the wrong type,
 * and fall back to defaults or skip bad entries; the writers produce shapes the readers take back.
 * profile_from_row fills the plain columns, and read_profile_content fills the JSON ones and marks
 * the content loaded. profile_params and profile_content_params give the parameters for saving.
 * The helpers below convert weights and times and edit setpoint channels and crack types.
 */
#include "data/profile.h"

#include "data/row_fields.h"

#include <QRegularExpression>

#include <cmath>

namespace quelvane::ui {

namespace {

/// The stored JSON value, unwrapped from up to two layers of text.
Json unwrap(const Json &stored)
{
    // A column holding a JSON string whose text is itself a string of the array unwraps in two
    // rounds to the array; a third layer stays a string, which the readers below treat as
    // unusable.
    Json value = stored;
    for (int layer = 0; layer < 2 && value.is_string(); ++layer) {
        Json parsed = Json::parse(value.get<std::string>(), nullptr, false);
        // Text that is not JSON gives null, not the text itself.
        if (parsed.is_discarded())
            return nullptr;
        value = std::move(parsed);
    }
    return value;
}

std::optional<double> number_at(const Json &array, std::size_t index)
{
    // An index past the end, or a slot that is not a number (null included), gives no value, so a
    // curve point's trailing slots may be short or null.
    if (index < array.size() && array[index].is_number())
        return array[index].get<double>();
    return std::nullopt;
}

QString text_of(const Json &object, const char *key)
{
    return json_text(object, key).value_or(QString());
}

double number_of(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // A missing or non-numeric field gives 0.
    return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

Json array_of(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : Json::array();
}

}  // namespace

ProfileEvents ProfileEvents::defaults()
{
    ProfileEvents events;
    events.phases = {{QStringLiteral("drying"), QStringLiteral("Drying"), 0, 300},
                     {QStringLiteral("maillard"), QStringLiteral("Maillard"), 300, 540},
                     {QStringLiteral("development"), QStringLiteral("Development"), 540, 900}};
    return events;
}

ProfileEvents ProfileEvents::parse(const Json &stored)
{
    const Json value = unwrap(stored);
    // Anything but an object (null, bad text, an array) gives the three default phases; an object
    // without "phases" gives no phases, not the defaults.
    if (!value.is_object())
        return defaults();
    ProfileEvents events;
    // Entries that are not objects are skipped; missing fields read as empty text or 0.
    for (const Json &crack : array_of(value, "cracks"))
        if (crack.is_object())
            events.cracks.append({text_of(crack, "id"), text_of(crack, "type"), number_of(crack, "time")});
    for (const Json &note : array_of(value, "notes"))
        if (note.is_object())
            events.notes.append({text_of(note, "id"), number_of(note, "time"), text_of(note, "text")});
    for (const Json &phase : array_of(value, "phases"))
        if (phase.is_object())
            events.phases.append({text_of(phase, "id"), text_of(phase, "name"), number_of(phase, "startTime"),
                                  number_of(phase, "endTime")});
    return events;
}

Json ProfileEvents::to_json() const
{
    Json out{{"cracks", Json::array()}, {"notes", Json::array()}, {"phases", Json::array()}};
    // An empty id is left out instead of written as ""; parse reads a missing id back as empty, so
    // the two agree.
    const auto with_id = [](Json entry, const QString &id) {
        if (!id.isEmpty())
            entry["id"] = id.toStdString();
        return entry;
    };
    for (const ProfileCrack &crack : cracks)
        out["cracks"].push_back(with_id(Json{{"type", crack.type.toStdString()}, {"time", crack.time}}, crack.id));
    for (const ProfileNote &note : notes)
        out["notes"].push_back(with_id(Json{{"time", note.time}, {"text", note.text.toStdString()}}, note.id));
    for (const ProfilePhase &phase : phases)
        out["phases"].push_back(with_id(
            Json{{"name", phase.name.toStdString()}, {"startTime", phase.startTime}, {"endTime", phase.endTime}}, phase.id));
    return out;
}

QList<CurvePoint> parse_curve_points(const Json &stored)
{
    const Json value = unwrap(stored);
    QList<CurvePoint> points;
    if (!value.is_array())
        return points;
    for (const Json &entry : value) {
        // Each entry needs numbers at positions 0 and 1: [30, 180] gives a point with no ROR,
        // power or airflow, while [30] or [30, "x"] is dropped.
        if (!entry.is_array() || !number_at(entry, 0) || !number_at(entry, 1))
            continue;
        points.append({*number_at(entry, 0), *number_at(entry, 1), number_at(entry, 2), number_at(entry, 3),
                       number_at(entry, 4)});
    }
    return points;
}

Json curve_points_json(const QList<CurvePoint> &points)
{
    Json out = Json::array();
    for (const CurvePoint &p : points)
        out.push_back(Json::array({p.timestamp, p.targetBt, optional_json(p.targetRor), optional_json(p.power),
                                   optional_json(p.airflow)}));
    return out;
}

Json setpoints_json(const SetpointSchedule &schedule)
{
    Json out = Json::object();
    // Each channel becomes one key in schedule order; if two channels shared a key, the later list
    // would replace the earlier one.
    for (const auto &[key, entries] : schedule.channels) {
        Json list = Json::array();
        for (const SetpointEntry &entry : entries)
            list.push_back(Json{{"time", entry.time}, {"value", entry.value}});
        out[key] = std::move(list);
    }
    return out;
}

Profile profile_from_row(const Json &row)
{
    Profile p;
    p.id = row_text(row, "id").value_or(QString());
    p.name = row_text(row, "name").value_or(QString());
    p.description = row_text(row, "description").value_or(QString());
    p.beanId = row_text(row, "bean_id");
    p.roasterId = row_text(row, "roaster_id");
    p.isAiGenerated = row_flag(row, "is_ai_generated");
    // A missing level reads as "medium"; the numeric columns below fall back to the defaults a new
    // Profile already holds.
    p.targetRoastLevel = row_text(row, "target_roast_level").value_or(QStringLiteral("medium"));
    p.chargeTemp = row_number(row, "charge_temp").value_or(p.chargeTemp);
    p.turningPointTemp = row_number(row, "turning_point_temp").value_or(p.turningPointTemp);
    p.firstCrackTemp = row_number(row, "first_crack_temp").value_or(p.firstCrackTemp);
    p.dropTemp = row_number(row, "drop_temp").value_or(p.dropTemp);
    p.totalTime = row_int(row, "total_time").value_or(p.totalTime);
    p.dryingPhaseEnd = row_int(row, "drying_phase_end").value_or(p.dryingPhaseEnd);
    p.mailardPhaseEnd = row_int(row, "mailard_phase_end").value_or(p.mailardPhaseEnd);
    p.developmentTime = row_int(row, "development_time").value_or(p.developmentTime);
    p.startWeight = row_number(row, "start_weight");
    p.expectedWeightLoss = row_number(row, "expected_weight_loss");
    p.endWeight = row_number(row, "end_weight");
    p.useRpm = row_flag(row, "use_rpm");
    p.referenceRoastId = row_text(row, "reference_roast_id");
    p.productId = row_text(row, "product_id");
    p.productName = row_text(row, "product_name");
    p.isFavorite = row_flag(row, "is_favorite");
    p.createdAt = normalized_timestamp(row_text(row, "created_at").value_or(QString()));
    p.updatedAt = normalized_timestamp(row_text(row, "updated_at").value_or(QString()));
    // An empty synced_at leaves syncedAt unset rather than set to empty text.
    if (const auto synced = row_text(row, "synced_at"); synced && !synced->isEmpty())
        p.syncedAt = normalized_timestamp(*synced);
    p.triggerCount = row_int(row, "trigger_count").value_or(0);
    return p;
}

void read_profile_content(Profile &profile, const Json &row)
{
    const auto column = [&row](const char *name) {
        const auto it = row.find(name);
        // A missing column reads as null, which each parser turns into its empty or default value.
        return it != row.end() ? *it : Json(nullptr);
    };
    profile.curvePoints = parse_curve_points(column("curve_points_json"));
    profile.setpoints = SetpointSchedule::parse(column("setpoints_json"));
    profile.events = ProfileEvents::parse(column("events_json"));
    profile.content = ProfileContent::loaded;
}

Json profile_params(const Profile &p)
{
    // The values are positional and must line up with the placeholders of the statement they are
    // bound to; flags are stored as 1 or 0.
    return Json::array({p.id.toStdString(), p.name.toStdString(), p.description.toStdString(), param(p.beanId),
                        param(p.roasterId), p.isAiGenerated ? 1 : 0, p.targetRoastLevel.toStdString(), p.chargeTemp,
                        p.turningPointTemp, p.firstCrackTemp, p.dropTemp, p.totalTime, p.dryingPhaseEnd,
                        p.mailardPhaseEnd, p.developmentTime, param(p.startWeight), param(p.expectedWeightLoss),
                        param(p.endWeight), p.useRpm ? 1 : 0, param(p.referenceRoastId), param(p.productId),
                        param(p.productName)});
}

Json profile_content_params(const Profile &p)
{
    // The three contents are stored as JSON text, with the id last.
    return Json::array({curve_points_json(p.curvePoints).dump(), setpoints_json(p.setpoints).dump(),
                        p.events.to_json().dump(), p.id.toStdString()});
}

QString normalized_timestamp(const QString &stored)
{
    // A time that already ends in Z or a ±hh:mm offset is kept. A form like "YYYY-MM-DD hh:mm:ss"
    // gets its first space turned into T and a Z appended, so it reads as UTC.
    static const QRegularExpression zoned(QStringLiteral("([Zz]|[+-]\\d{2}:\\d{2})$"));
    if (stored.isEmpty() || zoned.match(stored).hasMatch())
        return stored;
    QString iso = stored;
    if (const qsizetype blank = iso.indexOf(QLatin1Char(' ')); blank >= 0)
        iso[blank] = QLatin1Char('T');
    return iso + QLatin1Char('Z');
}

double weight_to_kg(double value, const QString &unit)
{
    // Only "lb" converts, at 453.59237 g per pound; any other unit is taken as kg already.
    return unit == QStringLiteral("lb") ? value * 453.59237 / 1000 : value;
}

double weight_from_kg(double kg, const QString &unit)
{
    return unit == QStringLiteral("lb") ? kg * 1000 / 453.59237 : kg;
}

double derived_end_weight(double start, double loss_percent)
{
    // Rounded to two decimals: 10 kg at 15 % gives 8.5, and 1.234 kg at 12.5 % gives 1.07975,
    // shown as 1.08.
    return std::round(start * (1 - loss_percent / 100) * 100) / 100;
}

QString profile_time_text(double seconds)
{
    // Whole seconds are rounded first, so 75.6 gives "1:16", -90 gives "-1:30", and -0.4 rounds to
    // 0 and gives "0:00" without a sign.
    const long total = std::lround(std::abs(seconds));
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 && total > 0 ? QStringLiteral("-") : QString())
        .arg(total / 60)
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int> parse_minutes_seconds(const QString &text)
{
    // One or two minute digits and exactly two second digits: "1:30" gives 90 and "12:05" gives
    // 725, while "1:75" fails the range and "100:00" or "1:5" fail the pattern.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int secs = match.captured(2).toInt();
    if (secs >= 60)
        return std::nullopt;
    return match.captured(1).toInt() * 60 + secs;
}

}  // namespace quelvane::ui

namespace quelvane::ui {

void put_setpoint(SetpointSchedule &schedule, const std::string &key, double time, double value)
{
    auto channel = std::find_if(schedule.channels.begin(), schedule.channels.end(),
                                [&key](const auto &entry) { return entry.first == key; });
    // A channel not yet in the schedule is appended at the end.
    if (channel == schedule.channels.end()) {
        schedule.channels.emplace_back(key, std::vector<SetpointEntry>{});
        channel = std::prev(schedule.channels.end());
    }
    auto &entries = channel->second;
    // An entry at exactly the same time is replaced, and upper_bound keeps the list sorted: with
    // entries at 0 and 60, a new one at 30 goes between them.
    std::erase_if(entries, [time](const SetpointEntry &e) { return e.time == time; });
    const auto at = std::upper_bound(entries.begin(), entries.end(), time,
                                     [](double t, const SetpointEntry &e) { return t < e.time; });
    entries.insert(at, SetpointEntry{time, value});
}

void remove_setpoint(SetpointSchedule &schedule, const std::string &key, std::size_t index)
{
    // The index counts within the channel's time-sorted list; an unknown key or an index out of
    // range changes nothing.
    for (auto &[channel_key, entries] : schedule.channels)
        if (channel_key == key && index < entries.size())
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

const std::vector<SetpointEntry> &setpoints_of(const SetpointSchedule &schedule, const std::string &key)
{
    // A static empty list lets an unknown key still return a valid reference.
    static const std::vector<SetpointEntry> none;
    for (const auto &[channel_key, entries] : schedule.channels)
        if (channel_key == key)
            return entries;
    return none;
}

QString next_crack_type(const QList<ProfileCrack> &cracks)
{
    bool first = false;
    bool second = false;
    for (const ProfileCrack &crack : cracks) {
        first = first || crack.type == QStringLiteral("first_crack");
        second = second || crack.type == QStringLiteral("second_crack");
    }
    // First crack comes first, then second, then nothing; a list holding only a second crack still
    // gives "first_crack".
    if (first && second)
        return {};
    return first ? QStringLiteral("second_crack") : QStringLiteral("first_crack");
}

}  // namespace quelvane::ui
