#pragma once

#include "lib/json.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane {

/// The phase summary an overlay carries (times in seconds, shares in percent, rises in °C).
struct OverlayPhases
{
    double dryingTime = 0;
    double dryingPct = 0;
    double dryingTempRise = 0;
    double maillardTime = 0;
    double maillardPct = 0;
    double maillardTempRise = 0;
    double developmentTime = 0;
    double developmentPct = 0;
    double developmentTempRise = 0;
    friend bool operator==(const OverlayPhases &, const OverlayPhases &) = default;
};

/// A control change drawn with an overlay: `eventType` "power", "fan", "damper", "drum" or another.
struct OverlayControlEvent
{
    double timestamp = 0;
    std::string eventType;
    double value = 0;
    friend bool operator==(const OverlayControlEvent &, const OverlayControlEvent &) = default;
};

struct OverlayMetadata
{
    std::size_t pointCount = 0;
    std::optional<double> startBt;
    std::optional<double> dropBtValue;
    std::string importedAt;  ///< ISO-8601 UTC
    std::optional<double> totalRoastTime;
    std::optional<double> weight;  ///< in `weightUnit`
    /// The unit `weight` is in: "g", "kg" or "lb" (a log keeps its own; a stored batch holds grams).
    std::string weightUnit = "g";
    std::optional<std::string> roasterName;
    std::optional<double> samplingInterval;
    friend bool operator==(const OverlayMetadata &, const OverlayMetadata &) = default;
};

/// A reference or background curve drawn behind the live roast: from an imported Artisan log or a
/// stored batch. Times in seconds from CHARGE, temperatures in °C.
struct OverlayCurve
{
    std::string id;
    std::string name;
    std::string source = "artisan";
    std::string filePath;
    std::vector<double> timeSeries;
    std::vector<double> btSeries;
    std::vector<double> etSeries;
    std::optional<double> firstCrackTime;
    std::optional<double> dropTime;
    std::optional<double> turningPointTime;
    std::optional<double> dryEndTime;
    std::optional<double> chargeBt;
    std::optional<double> chargeEt;
    std::optional<double> tpBt;
    std::optional<double> fcBt;
    std::optional<double> dropBt;
    std::optional<OverlayPhases> phases;
    std::vector<OverlayControlEvent> controlEvents;
    OverlayMetadata metadata;

    /// The last time of the curve; 0 when it is empty.
    double totalDuration() const { return timeSeries.empty() ? 0 : timeSeries.back(); }
    friend bool operator==(const OverlayCurve &, const OverlayCurve &) = default;
};

/// The persisted form (camel case, `totalDuration` included for readers that want it).
Json to_json(const OverlayCurve &curve);
/// Reads the persisted form back; absent when it is not an object or its series do not line up.
/// Values of the wrong type are taken as absent.
std::optional<OverlayCurve> overlay_curve_from_json(const Json &json);

/// The curve of an `import_artisan` result. `id` and `imported_at` are handed in so the caller owns
/// randomness and the clock. Absent when the result holds no points.
std::optional<OverlayCurve> overlay_from_artisan_import(const Json &result, const std::string &file_path,
                                                        const std::string &id, const std::string &imported_at);

/// What a stored batch contributes to its overlay: the row's columns as the database holds them.
struct StoredBatchOverlaySource
{
    std::string id;
    std::string name;
    Json dataPoints;     ///< `data_points_json` (array or text)
    Json controlEvents;  ///< `control_events_json` (array or text; may be null)
    std::optional<double> chargeEventTime;   ///< the events' times, on the curve's own timeline
    std::optional<double> firstCrackEventTime;
    std::optional<double> dropEventTime;
    std::optional<double> firstCrackTemp;    ///< °C
    std::optional<double> dropTemp;          ///< °C
    std::optional<double> roastingTime;      ///< seconds from charge to drop
    std::optional<double> chargeWeight;      ///< grams
    std::optional<std::string> roasterName;
    std::string importedAt;
};

/// The curve of a stored batch (the batch detail's Background and a profile's reference roast).
/// The drop is placed at the drop event's time on the curve's own timeline, not at the roasting time
/// (a duration from charge, which would fall early by the charge time). Control changes come from the
/// stored list, or from the points' channels when the batch kept none. Absent without points.
std::optional<OverlayCurve> overlay_from_stored_batch(const StoredBatchOverlaySource &batch);

}  // namespace quelvane
