/*
 * Builds the overlay curves drawn behind a live roast from three sources, and writes them back
 * out. The sources are the persisted camel-case JSON, an Artisan import result with snake-case
 * keys, and a stored batch row whose points and control events are positional arrays. All readers
 * share the lookup helpers below, which treat a missing key and a value of the wrong type alike as
 * absent, so a malformed field usually drops only that field rather than the curve. Each reader
 * fills an OverlayCurve and sets metadata.pointCount from its time series. to_json writes the same
 * keys overlay_curve_from_json reads, plus totalDuration, which is recomputed from the series
 * rather than read back.
 */
#include "roasting/overlay_curve.h"

#include "roasting/data_point.h"
#include "roasting/stored_curve.h"

#include <array>
#include <cmath>

namespace quelvane {

namespace {

// Absent when the key is missing, holds a non-number, or holds NaN or infinity, so a non-finite
// value reads the same as a missing one.
std::optional<double> number(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<std::string> text(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// All or nothing: one non-number element makes the whole list absent, which in turn makes
// overlay_curve_from_json reject the curve.
std::optional<std::vector<double>> number_list(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return std::nullopt;
    std::vector<double> values;
    values.reserve(found->size());
    for (const Json &value : *found) {
        if (!value.is_number())
            return std::nullopt;
        values.push_back(value.get<double>());
    }
    return values;
}

// Always writes all nine fields under their camel-case names, the spelling phases_from reads back
// when snake_case is false.
Json phases_json(const OverlayPhases &phases)
{
    return Json{{"dryingTime", phases.dryingTime},
                {"dryingPct", phases.dryingPct},
                {"dryingTempRise", phases.dryingTempRise},
                {"maillardTime", phases.maillardTime},
                {"maillardPct", phases.maillardPct},
                {"maillardTempRise", phases.maillardTempRise},
                {"developmentTime", phases.developmentTime},
                {"developmentPct", phases.developmentPct},
                {"developmentTempRise", phases.developmentTempRise}};
}

/// The phase summary in either spelling: camel case as persisted, snake case as the import returns it.
std::optional<OverlayPhases> phases_from(const Json &phases, bool snake_case)
{
    // A phases value that is not an object gives no summary at all, so the curve's phases stay
    // empty; inside an object, each missing or non-numeric field becomes 0 instead of failing the
    // summary.
    if (!phases.is_object())
        return std::nullopt;
    const auto field = [&](const char *camel, const char *snake) {
        return number(phases, snake_case ? snake : camel).value_or(0);
    };
    OverlayPhases result;
    result.dryingTime = field("dryingTime", "drying_time");
    result.dryingPct = field("dryingPct", "drying_pct");
    result.dryingTempRise = field("dryingTempRise", "drying_temp_rise");
    result.maillardTime = field("maillardTime", "maillard_time");
    result.maillardPct = field("maillardPct", "maillard_pct");
    result.maillardTempRise = field("maillardTempRise", "maillard_temp_rise");
    result.developmentTime = field("developmentTime", "development_time");
    result.developmentPct = field("developmentPct", "development_pct");
    result.developmentTempRise = field("developmentTempRise", "development_temp_rise");
    return result;
}

// Keeps only entries that are objects with a numeric timestamp and value and a string type under
// type_key; other entries are dropped without notice, so the result may be shorter than the input,
// and a non-array input gives an empty list.
std::vector<OverlayControlEvent> control_events_from(const Json &events, const char *type_key)
{
    std::vector<OverlayControlEvent> result;
    if (!events.is_array())
        return result;
    for (const Json &event : events) {
        if (!event.is_object())
            continue;
        const auto time = number(event, "timestamp");
        const auto value = number(event, "value");
        const auto type = text(event, type_key);
        if (time && value && type)
            result.push_back({*time, *type, *value});
    }
    return result;
}

/// The overlay's name for a stored control type.
const char *overlay_event_type(int code)
{
    // The overlay names differ from the enum names: air becomes "fan", drum_speed "drum" and
    // pressure "damper"; a code matching none of the four cases falls past the switch and is named
    // "other".
    switch (static_cast<ControlType>(code)) {
    case ControlType::power: return "power";
    case ControlType::drum_speed: return "drum";
    case ControlType::air: return "fan";
    case ControlType::pressure: return "damper";
    }
    return "other";
}

/// Control changes read off the points' channels, for a batch that kept no list of its own: an
/// event wherever a channel takes a new value.
std::vector<OverlayControlEvent> control_events_from_points(const Json &points)
{
    // Stored point positions of power, airflow, drum speed and pressure.
    constexpr std::array<std::pair<std::size_t, const char *>, 4> channels{
        {{4, "power"}, {5, "fan"}, {6, "drum"}, {7, "damper"}}};
    // The last value seen per channel starts empty, so the first numeric value of each channel
    // always produces an event. Example: power 50, 50, 60 at times 0, 2, 4 yields power events at
    // 0 with 50 and at 4 with 60.
    std::array<std::optional<double>, channels.size()> last;
    std::vector<OverlayControlEvent> events;
    for (const Json &point : points) {
        for (std::size_t channel = 0; channel < channels.size(); ++channel) {
            const auto [position, type] = channels[channel];
            // A point too short for this position, or holding a non-number there, is skipped for
            // this channel only and leaves last unchanged, so the next numeric value is compared
            // with the one before the gap.
            if (point.size() <= position || !point[position].is_number())
                continue;
            const double value = point[position].get<double>();
            if (last[channel] != value) {
                // The event time comes from position 0 of the point, the same position
                // overlay_from_stored_batch reads the timestamp from.
                events.push_back({point[0].get<double>(), type, value});
                last[channel] = value;
            }
        }
    }
    return events;
}

}  // namespace

// Absent optional values go through optional_json; totalDuration is taken from the last time, so
// an empty series writes 0.
Json to_json(const OverlayCurve &curve)
{
    Json control_events = Json::array();
    for (const OverlayControlEvent &event : curve.controlEvents)
        control_events.push_back({{"timestamp", event.timestamp}, {"eventType", event.eventType}, {"value", event.value}});
    const OverlayMetadata &meta = curve.metadata;
    return Json{{"id", curve.id},
                {"name", curve.name},
                {"source", curve.source},
                {"filePath", curve.filePath},
                {"timeSeries", curve.timeSeries},
                {"btSeries", curve.btSeries},
                {"etSeries", curve.etSeries},
                {"totalDuration", curve.totalDuration()},
                {"firstCrackTime", optional_json(curve.firstCrackTime)},
                {"dropTime", optional_json(curve.dropTime)},
                {"turningPointTime", optional_json(curve.turningPointTime)},
                {"dryEndTime", optional_json(curve.dryEndTime)},
                {"chargeBt", optional_json(curve.chargeBt)},
                {"chargeEt", optional_json(curve.chargeEt)},
                {"tpBt", optional_json(curve.tpBt)},
                {"fcBt", optional_json(curve.fcBt)},
                {"dropBt", optional_json(curve.dropBt)},
                {"phases", curve.phases ? phases_json(*curve.phases) : Json(nullptr)},
                {"controlEvents", std::move(control_events)},
                {"metadata",
                 {{"pointCount", meta.pointCount},
                  {"startBt", optional_json(meta.startBt)},
                  {"dropBtValue", optional_json(meta.dropBtValue)},
                  {"importedAt", meta.importedAt},
                  {"totalRoastTime", optional_json(meta.totalRoastTime)},
                  {"weight", optional_json(meta.weight)},
                  {"weightUnit", meta.weightUnit},
                  {"roasterName", optional_json(meta.roasterName)},
                  {"samplingInterval", optional_json(meta.samplingInterval)}}}};
}

// The three series must all be present, all numeric and of equal length, or the whole curve is
// rejected; every other field is optional and either falls back to a default or stays absent.
std::optional<OverlayCurve> overlay_curve_from_json(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    auto times = number_list(json, "timeSeries");
    auto bt = number_list(json, "btSeries");
    auto et = number_list(json, "etSeries");
    if (!times || !bt || !et || bt->size() != times->size() || et->size() != times->size())
        return std::nullopt;

    OverlayCurve curve;
    curve.id = text(json, "id").value_or("");
    curve.name = text(json, "name").value_or("");
    // A missing source defaults to "artisan", the same as the struct's default.
    curve.source = text(json, "source").value_or("artisan");
    curve.filePath = text(json, "filePath").value_or("");
    curve.timeSeries = std::move(*times);
    curve.btSeries = std::move(*bt);
    curve.etSeries = std::move(*et);
    curve.firstCrackTime = number(json, "firstCrackTime");
    curve.dropTime = number(json, "dropTime");
    curve.turningPointTime = number(json, "turningPointTime");
    curve.dryEndTime = number(json, "dryEndTime");
    curve.chargeBt = number(json, "chargeBt");
    curve.chargeEt = number(json, "chargeEt");
    curve.tpBt = number(json, "tpBt");
    curve.fcBt = number(json, "fcBt");
    curve.dropBt = number(json, "dropBt");
    // A phases key that is present but not an object leaves phases empty, because phases_from
    // returns nothing for it.
    if (const auto phases = json.find("phases"); phases != json.end())
        curve.phases = phases_from(*phases, false);
    if (const auto events = json.find("controlEvents"); events != json.end())
        curve.controlEvents = control_events_from(*events, "eventType");
    // Metadata fields are read only when metadata is an object; otherwise they keep the struct
    // defaults, including weightUnit "g".
    if (const auto meta = json.find("metadata"); meta != json.end() && meta->is_object()) {
        curve.metadata.pointCount = curve.timeSeries.size();
        curve.metadata.startBt = number(*meta, "startBt");
        curve.metadata.dropBtValue = number(*meta, "dropBtValue");
        curve.metadata.importedAt = text(*meta, "importedAt").value_or("");
        curve.metadata.totalRoastTime = number(*meta, "totalRoastTime");
        curve.metadata.weight = number(*meta, "weight");
        curve.metadata.weightUnit = text(*meta, "weightUnit").value_or("g");
        curve.metadata.roasterName = text(*meta, "roasterName");
        curve.metadata.samplingInterval = number(*meta, "samplingInterval");
    }
    // pointCount always follows the loaded time series, whatever count the stored metadata held,
    // and is set even without a metadata object.
    curve.metadata.pointCount = curve.timeSeries.size();
    return curve;
}

// Unlike the persisted reader, this one drops individual bad points instead of rejecting the
// curve. A point that is not an object, or lacks a finite timestamp, bt or et, is skipped. The
// three series stay the same length because they are pushed together.
std::optional<OverlayCurve> overlay_from_artisan_import(const Json &result, const std::string &file_path,
                                                        const std::string &id, const std::string &imported_at)
{
    if (!result.is_object())
        return std::nullopt;
    const auto points = result.find("curve_points");
    if (points == result.end() || !points->is_array())
        return std::nullopt;

    OverlayCurve curve;
    for (const Json &point : *points) {
        if (!point.is_object())
            continue;
        const auto time = number(point, "timestamp");
        const auto bt = number(point, "bt");
        const auto et = number(point, "et");
        if (!time || !bt || !et)
            continue;
        curve.timeSeries.push_back(*time);
        curve.btSeries.push_back(*bt);
        curve.etSeries.push_back(*et);
    }
    // With no usable point left the result is absent, which also gives the front() and back()
    // calls below an element to read.
    if (curve.timeSeries.empty())
        return std::nullopt;

    curve.id = id;
    curve.name = text(result, "name").value_or("");
    curve.filePath = file_path;
    // The import's event fields use snake case, unlike the persisted form.
    curve.firstCrackTime = number(result, "first_crack_time");
    curve.dropTime = number(result, "drop_time");
    curve.turningPointTime = number(result, "turning_point_time");
    curve.dryEndTime = number(result, "dry_end_time");
    curve.chargeBt = number(result, "charge_bt");
    curve.chargeEt = number(result, "charge_et");
    curve.tpBt = number(result, "tp_bt");
    curve.fcBt = number(result, "fc_bt");
    curve.dropBt = number(result, "drop_bt");
    if (const auto phases = result.find("phases"); phases != result.end())
        curve.phases = phases_from(*phases, true);
    // The list sits under the snake-case key control_events, but each event's type is still read
    // from eventType.
    if (const auto events = result.find("control_events"); events != result.end())
        curve.controlEvents = control_events_from(*events, "eventType");

    OverlayMetadata &meta = curve.metadata;
    meta.pointCount = curve.timeSeries.size();
    // Start and drop BT in the metadata are the first and last imported BT samples, independent of
    // the drop_bt field read into the curve above.
    meta.startBt = curve.btSeries.front();
    meta.dropBtValue = curve.btSeries.back();
    meta.importedAt = imported_at;
    meta.totalRoastTime = number(result, "total_roast_time");
    meta.weight = number(result, "weight");
    // A log states its own weight unit; older results without it are taken as grams, Artisan's default.
    meta.weightUnit = text(result, "weight_unit").value_or("g");
    meta.roasterName = text(result, "roaster_name");
    meta.samplingInterval = number(result, "sampling_interval");
    return curve;
}

// Worked drop placement: with no drop event, a roasting time of 600 s and a charge event at 30 s
// put the drop at 630 s; with neither a drop nor a charge event, the drop lands at 600 s; with no
// drop event and no roasting time, it stays absent.
std::optional<OverlayCurve> overlay_from_stored_batch(const StoredBatchOverlaySource &batch)
{
    // Stored points may arrive as an array or as text; after reading and cleaning they are treated
    // as arrays whose positions 0, 1 and 2 hold time, BT and ET, which the loop below reads
    // directly.
    const Json points = clean_stored_points(read_stored_array(batch.dataPoints));
    if (points.empty())
        return std::nullopt;

    OverlayCurve curve;
    curve.id = batch.id;
    curve.name = batch.name;
    for (const Json &point : points) {
        curve.timeSeries.push_back(point[0].get<double>());
        curve.btSeries.push_back(point[1].get<double>());
        curve.etSeries.push_back(point[2].get<double>());
    }

    // Stored events are positional as well: position 0 holds the time, 1 the integer control type
    // code and 2 the value.
    const Json stored_events = clean_stored_control_events(read_stored_array(batch.controlEvents));
    if (stored_events.empty()) {
        curve.controlEvents = control_events_from_points(points);
    } else {
        for (const Json &event : stored_events)
            curve.controlEvents.push_back(
                {event[0].get<double>(), overlay_event_type(event[1].get<int>()), event[2].get<double>()});
    }

    // The curve runs on the recording's timeline, so the drop goes where the drop was marked. Without
    // a drop event, the roasting time counts from the charge.
    if (batch.dropEventTime)
        curve.dropTime = batch.dropEventTime;
    else if (batch.roastingTime)
        curve.dropTime = *batch.roastingTime + batch.chargeEventTime.value_or(0);
    curve.firstCrackTime = batch.firstCrackEventTime;
    // The charge temperatures are the first samples of the series, which exist because empty
    // points returned above.
    curve.chargeBt = curve.btSeries.front();
    curve.chargeEt = curve.etSeries.front();
    curve.fcBt = batch.firstCrackTemp;
    curve.dropBt = batch.dropTemp;

    OverlayMetadata &meta = curve.metadata;
    meta.pointCount = curve.timeSeries.size();
    meta.startBt = curve.btSeries.front();
    // dropBtValue is the batch's recorded drop temperature, not the last BT sample as in the
    // Artisan import; weightUnit keeps its default "g", which matches chargeWeight being in grams.
    meta.dropBtValue = batch.dropTemp;
    meta.importedAt = batch.importedAt;
    meta.totalRoastTime = batch.roastingTime;
    meta.weight = batch.chargeWeight;
    meta.roasterName = batch.roasterName;
    // The interval is the gap between the second and third samples, so it is set only with at
    // least three points; times 0, 2, 4 give 2.
    if (curve.timeSeries.size() > 2)
        meta.samplingInterval = curve.timeSeries[2] - curve.timeSeries[1];
    return curve;
}

}  // namespace quelvane
