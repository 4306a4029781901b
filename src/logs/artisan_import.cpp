/*
 * Turns an Artisan roast log into an import response. File bytes become text, text becomes
 * ArtisanFields (by the literal reader, else via JSON), and import_artisan_fields builds the
 * curve, marks, phases, control events and diagnostics. The curve keeps only samples with a usable
 * BT, converted to °C for a log in mode "F", and attaches extra channels from ArtisanChannels at
 * each sample's timex index. Marks are located through timeindex, and their BT comes from the
 * nearest curve point. Derivation references the curve, so every mark and turning-point value is
 * taken before timestamps are shifted to CHARGE.
 */
#include "logs/artisan_import.h"

#include "lib/log.h"
#include "logs/artisan_channels.h"
#include "logs/artisan_json_fields.h"
#include "logs/artisan_literal_reader.h"
#include "logs/artisan_reader.h"
#include "logs/python_literal.h"
#include "logs/utf8.h"

#include <cmath>
#include <map>

namespace quelvane {

namespace {

// `timeindex` positions of the marks Artisan records.
constexpr std::size_t charge_position = 0;
// Only the CHARGE position may name timex index 0; read_mark rejects index 0 for every other mark.
constexpr std::size_t dry_end_position = 1;
constexpr std::size_t first_crack_position = 2;
constexpr std::size_t drop_position = 6;

// Indexed by the special-event type code 0 to 3; read_control_events skips any code of 4 or more.
constexpr const char *control_type_names[] = {"damper", "drum", "air_set", "power"};

/// A mark of the log: its index into `timex` and its absolute time.
struct Mark
{
    std::size_t index = 0;
    double time = 0;
};

double fahrenheit_to_celsius(double value)
{
    // For example, 212 °F gives 100 °C and -1 °F gives about -18.3 °C.
    return (value - 32) * 5 / 9;
}

/// What the marks and the curve give before times are shifted to CHARGE.
class Derivation
{
public:
    // Only references are held: both vectors must outlive this object and stay unchanged while it
    // is used. source_index[k] is the timex index that point k came from.
    Derivation(const std::vector<ArtisanCurvePoint> &points, const std::vector<std::size_t> &source_index)
        : m_points(points), m_source_index(source_index)
    {
    }

    /// The curve point whose time is nearest to `time`, the first one on ties.
    const ArtisanCurvePoint *nearest(double time) const
    {
        // A linear scan; the strict comparison keeps the first point on ties, and an empty curve
        // gives null.
        const ArtisanCurvePoint *best = nullptr;
        double best_distance = 0;
        for (const auto &point : m_points) {
            const double distance = std::abs(point.timestamp - time);
            if (best == nullptr || distance < best_distance) {
                best = &point;
                best_distance = distance;
            }
        }
        return best;
    }

    /// The lowest-BT point (the first one on ties) among those taken from `timex` indices first..last.
    const ArtisanCurvePoint *lowest_bt(std::size_t first, std::size_t last) const
    {
        const ArtisanCurvePoint *best = nullptr;
        // Bounds are inclusive and are tested against source_index rather than positions, because
        // skipped samples shift positions away from timex indices.
        for (std::size_t k = 0; k < m_points.size(); ++k) {
            if (m_source_index[k] < first || m_source_index[k] > last)
                continue;
            if (best == nullptr || m_points[k].bt < best->bt)
                best = &m_points[k];
        }
        return best;
    }

private:
    const std::vector<ArtisanCurvePoint> &m_points;
    const std::vector<std::size_t> &m_source_index;
};

std::optional<Mark> read_mark(const ArtisanFields &log, std::size_t position, bool index_zero_allowed)
{
    // Requires log.timex to be present; import_artisan_fields checks this before any call.
    if (!log.timeindex || position >= log.timeindex->size())
        return std::nullopt;
    const auto index = (*log.timeindex)[position];
    // The index must address timex, and the time stored there must be a number.
    if (!index || *index >= log.timex->size() || (*index == 0 && !index_zero_allowed))
        return std::nullopt;
    const double time = (*log.timex)[static_cast<std::size_t>(*index)];
    if (!is_number(time))
        return std::nullopt;
    return Mark{static_cast<std::size_t>(*index), time};
}

std::vector<ArtisanControlEvent> read_control_events(const ArtisanFields &log, const std::vector<double> &times,
                                                     std::string &diagnostics)
{
    std::vector<ArtisanControlEvent> events;
    if (!log.specialevents || !log.specialeventstype || !log.specialeventsvalue)
        return events;
    const auto &indices = *log.specialevents;
    const auto &types = *log.specialeventstype;
    const auto &values = *log.specialeventsvalue;
    // Only entries present in all three lists are read.
    const std::size_t count = std::min({indices.size(), types.size(), values.size()});
    std::map<std::uint64_t, std::size_t> distribution;
    for (std::size_t k = 0; k < count; ++k) {
        // A missing index reads as 0. A missing type reads as 99, which is counted in the
        // distribution but never becomes an event.
        const std::uint64_t index = indices[k].value_or(0);
        const std::uint64_t type = types[k].value_or(99);
        const double raw = number_or(values[k], 0.0);
        // Artisan stores a control value v as v / 10 + 1; std::round rounds halves away from zero.
        const double value = std::round((raw - 1) * 10);
        ++distribution[type];
        // Only the first five events are itemised; the per-type counts below cover all of them.
        if (k < 5)
            diagnostics += "[alog] special event " + std::to_string(k) + ": index " + std::to_string(index) + " type "
                + std::to_string(type) + " value " + std::to_string(value) + "\n";
        if (type >= 4 || index >= times.size())
            continue;
        // The timestamp is absolute timex time here; the caller shifts it to CHARGE later.
        events.push_back({times[static_cast<std::size_t>(index)], control_type_names[type], value});
    }
    if (count > 0) {
        diagnostics += "[alog] special event types:";
        for (const auto &[type, n] : distribution)
            diagnostics += " " + std::to_string(type) + "=" + std::to_string(n);
        diagnostics += "\n";
    }
    return events;
}

std::string log_name(const ArtisanFields &log, const std::filesystem::path &path)
{
    // The title wins; otherwise the file stem is used if it is valid UTF-8, else a fixed name.
    if (log.title)
        return decode_unicode_escapes(*log.title);
    const std::string stem = path.stem().string();
    return decode_unicode_escapes(utf8::is_valid(stem) ? stem : "Imported Profile");
}

}  // namespace

Result<ImportArtisanResponse> import_artisan_file(const std::filesystem::path &path)
{
    // A read or text-conversion error is returned as is, through QV_TRY_ASSIGN.
    QV_TRY_ASSIGN(std::string bytes, read_file_bytes(path));
    QV_TRY_ASSIGN(const std::string text, artisan_text_from_bytes(std::move(bytes)));
    return import_artisan_text(text, path);
}

Result<ImportArtisanResponse> import_artisan_text(std::string_view text, const std::filesystem::path &path)
{
    // When the literal reader yields nothing, the text is read as JSON, and that reader's error is
    // what is returned.
    if (auto fields = read_artisan_literal(text))
        return import_artisan_fields(*fields, path);
    QV_TRY_ASSIGN(const ArtisanFields fields, read_artisan_fields_via_json(text));
    return import_artisan_fields(fields, path);
}

Result<ImportArtisanResponse> import_artisan_fields(const ArtisanFields &log, const std::filesystem::path &path)
{
    if (!log.timex)
        return AppError::import("Missing 'timex' array in Artisan file");
    if (!log.temp1)
        return AppError::import("Missing 'temp1' (ET) array in Artisan file");
    if (!log.temp2)
        return AppError::import("Missing 'temp2' (BT) array in Artisan file");
    const NumberList &timex = *log.timex;
    const NumberList &temp1 = *log.temp1;
    const NumberList &temp2 = *log.temp2;
    // The sample loop below indexes all three arrays with the same i, so equal lengths are
    // required.
    if (timex.size() != temp1.size() || timex.size() != temp2.size())
        return AppError::import("Artisan file arrays have mismatched lengths");

    std::string diagnostics = "[alog] keys:";
    for (const auto &key : log.keys)
        diagnostics += " " + key;
    diagnostics += "\n";
    for (const auto &[key, shape] : log.extra_shapes)
        diagnostics += "[alog]   " + key + " = " + shape + "\n";

    // A non-number time becomes 0; the same list feeds the channels, the control events and the
    // mark bounds.
    std::vector<double> times;
    times.reserve(timex.size());
    for (const double t : timex)
        times.push_back(number_or(t, 0.0));

    // Built before the loop because values_at is called for each kept sample.
    const ArtisanChannels channels(log, times, diagnostics);

    ImportArtisanResponse response;
    // Temperatures are held in °C: a log recorded in Fahrenheit is converted as it is read, so the
    // marks, the turning point and the phase rises below all come out in °C. Extra devices keep their
    // values: their units are unknown.
    const bool fahrenheit = log.mode == "F";
    if (fahrenheit)
        response.source_unit = "F";
    const auto celsius = [fahrenheit](double value) { return fahrenheit ? fahrenheit_to_celsius(value) : value; };

    std::vector<std::size_t> source_index;
    response.curve_points.reserve(times.size());
    source_index.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Skipped samples get no entry in source_index, which keeps points linked to their timex
        // index.
        if (!is_number(temp2[i]))
            continue;
        const double bt = celsius(temp2[i]);
        if (bt < 0)
            continue;  // Artisan writes -1 for a missing reading (-18.3 °C when it means -1 °F)
        // A missing ET becomes -1 and is then clamped to 0 by max, as is any negative ET.
        const double et = is_number(temp1[i]) ? celsius(temp1[i]) : -1.0;
        ArtisanCurvePoint point{times[i], bt, std::max(et, 0.0), {}};
        channels.values_at(i, point.extra_channels);
        response.curve_points.push_back(std::move(point));
        source_index.push_back(i);
    }

    response.name = log_name(log, path);
    if (log.roastertype)
        response.roaster_name = decode_unicode_escapes(*log.roastertype);

    const auto charge = read_mark(log, charge_position, true);
    const auto dry_end = read_mark(log, dry_end_position, false);
    const auto first_crack = read_mark(log, first_crack_position, false);
    const auto drop = read_mark(log, drop_position, false);

    // Derivation and turning_point point into curve_points, so the turning point's values are
    // copied out before the timestamps are shifted.
    const Derivation derive(response.curve_points, source_index);
    // A log runs from preheat to cooling; the turning point lies between CHARGE and DROP, so the
    // search is kept there. Without CHARGE there is no roast to bound it and the whole log counts.
    const ArtisanCurvePoint *turning_point = nullptr;
    if (charge) {
        // With DROP at or after CHARGE, the search stops at DROP; otherwise it runs to the end of
        // the log.
        const std::size_t last = drop && drop->index >= charge->index ? drop->index : times.size();
        turning_point = derive.lowest_bt(charge->index, last);
    } else {
        turning_point = derive.lowest_bt(0, times.size());
    }
    // Without CHARGE the shift is 0, and all times stay as recorded.
    const double charge_time = charge ? charge->time : 0.0;
    std::optional<double> turning_point_time;
    if (turning_point) {
        response.tp_bt = turning_point->bt;
        turning_point_time = turning_point->timestamp;
    }

    const auto bt_at = [&](const std::optional<Mark> &mark) -> std::optional<double> {
        const ArtisanCurvePoint *point = mark ? derive.nearest(mark->time) : nullptr;
        return point ? std::optional<double>(point->bt) : std::nullopt;
    };
    if (charge) {
        // CHARGE also records ET, from the same nearest point.
        if (const auto *point = derive.nearest(charge->time)) {
            response.charge_bt = point->bt;
            response.charge_et = point->et;
        }
    }
    response.dry_end_bt = bt_at(dry_end);
    response.fc_bt = bt_at(first_crack);
    response.drop_bt = bt_at(drop);

    // Example: CHARGE 60 s, dry end 300 s, first crack 540 s, DROP 660 s give a total of 600 s,
    // with phases of 240, 240 and 120 s, that is 40 %, 40 % and 20 %.
    if (charge && drop) {
        const double total = drop->time - charge->time;
        response.total_roast_time = total;
        if (dry_end && first_crack && total > 0) {
            ArtisanPhaseData phases;
            phases.drying_time = dry_end->time - charge->time;
            phases.maillard_time = first_crack->time - dry_end->time;
            phases.development_time = drop->time - first_crack->time;
            phases.drying_pct = phases.drying_time / total * 100;
            phases.maillard_pct = phases.maillard_time / total * 100;
            phases.development_pct = phases.development_time / total * 100;
            // A missing mark BT counts as 0 in the temperature rises.
            const double charge_bt = response.charge_bt.value_or(0);
            const double dry_end_bt = response.dry_end_bt.value_or(0);
            const double fc_bt = response.fc_bt.value_or(0);
            phases.drying_temp_rise = dry_end_bt - charge_bt;
            phases.maillard_temp_rise = fc_bt - dry_end_bt;
            phases.development_temp_rise = response.drop_bt.value_or(0) - fc_bt;
            response.phases = phases;
        }
    }

    response.control_events = read_control_events(log, times, diagnostics);

    // A weight is kept only when positive, and its unit only together with it.
    if (log.first_weight && *log.first_weight > 0) {
        response.weight = log.first_weight;
        if (log.weight_unit)
            response.weight_unit = decode_unicode_escapes(*log.weight_unit);
    }
    if (log.samplinginterval && *log.samplinginterval > 0)
        response.sampling_interval = log.samplinginterval;

    // Everything from here on is relative to CHARGE (0 without a CHARGE mark).
    for (auto &point : response.curve_points)
        point.timestamp -= charge_time;
    // Control events hold absolute times from read_control_events, so they take the same shift as
    // the curve.
    for (auto &event : response.control_events)
        event.timestamp -= charge_time;
    const auto after_charge = [&](const std::optional<Mark> &mark) -> std::optional<double> {
        // A mark at or before CHARGE gives no time, rather than a zero or negative one.
        if (!mark || mark->time - charge_time <= 0)
            return std::nullopt;
        return mark->time - charge_time;
    };
    response.first_crack_time = after_charge(first_crack);
    response.drop_time = after_charge(drop);
    response.dry_end_time = after_charge(dry_end);
    // A turning point before CHARGE is dropped, and only a bounded one is kept.
    if (turning_point_time && *turning_point_time - charge_time >= 0)
        response.turning_point_time = *turning_point_time - charge_time;

    // What the log holds, line by line, for debugging a log that imports oddly; then one line on
    // what was imported.
    if (Log::enabled(LogLevel::Debug)) {
        // Every diagnostics line ends in a newline, so splitting on newlines logs each line once,
        // without the newline.
        std::string_view lines = diagnostics;
        for (std::size_t end = lines.find('\n'); end != std::string_view::npos; end = lines.find('\n')) {
            Log::debug(lines.substr(0, end));
            lines.remove_prefix(end + 1);
        }
    }
    // This summary is logged at info level whether or not debug logging is on.
    Log::info("[alog] " + std::to_string(response.curve_points.size()) + " points, "
              + std::to_string(response.control_events.size()) + " control events"
              + (fahrenheit ? ", BT and ET converted from °F to °C" : ""));
    return response;
}

}  // namespace quelvane
