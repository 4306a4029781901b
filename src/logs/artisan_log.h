#pragma once

#include "lib/json.h"
#include "lib/json_writer.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvane {

/// One accepted sample of an imported log; times are seconds relative to CHARGE.
struct ArtisanCurvePoint
{
    double timestamp = 0;
    double bt = 0;
    double et = 0;
    /// Channel key → value at this sample, in insertion order; keys absent where there is no value.
    std::vector<std::pair<std::string, double>> extra_channels;
};

/// A control change of an imported log: "damper", "drum", "air_set" or "power".
struct ArtisanControlEvent
{
    double timestamp = 0;
    std::string event_type;
    double value = 0;
};

struct ArtisanPhaseData
{
    double drying_time = 0;
    double drying_pct = 0;
    double drying_temp_rise = 0;
    double maillard_time = 0;
    double maillard_pct = 0;
    double maillard_temp_rise = 0;
    double development_time = 0;
    double development_pct = 0;
    double development_temp_rise = 0;
};

/// An Artisan log read as a roast curve.
struct ImportArtisanResponse
{
    bool success = true;
    std::string name;
    std::vector<ArtisanCurvePoint> curve_points;
    std::optional<double> first_crack_time;
    std::optional<double> drop_time;
    std::optional<double> turning_point_time;
    std::optional<double> dry_end_time;
    std::optional<double> charge_bt;
    std::optional<double> charge_et;
    std::optional<double> tp_bt;
    std::optional<double> dry_end_bt;
    std::optional<double> fc_bt;
    std::optional<double> drop_bt;
    std::optional<ArtisanPhaseData> phases;
    std::vector<ArtisanControlEvent> control_events;
    std::optional<double> total_roast_time;
    std::optional<double> weight;
    /// The unit `weight` is written in, as the log names it ("g", "Kg", "lb", "oz").
    std::optional<std::string> weight_unit;
    std::optional<std::string> roaster_name;
    std::optional<double> sampling_interval;
    /// The temperature unit the log was recorded in ("C" or "F"); temperatures above are °C either way.
    std::string source_unit = "C";
};

// JSON forms with the members in their documented order (snake case, except the control event's
// `eventType`); absent values are written as null.
void to_json(Json &json, const ArtisanCurvePoint &point);
void to_json(Json &json, const ArtisanControlEvent &event);
void to_json(Json &json, const ArtisanPhaseData &phases);
void to_json(Json &json, const ImportArtisanResponse &response);

/// The same text as the JSON form gives, written without building it: a long log's points would
/// otherwise each become a small document of their own.
void write_json(JsonWriter &out, const ImportArtisanResponse &response);

}  // namespace quelvane
