#pragma once

#include "lib/json.h"
#include "roasting/roast_event.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane {

/// One stored phase of a finished roast: "drying", "maillard" or "development".
struct PhaseRecord
{
    std::string phase;
    double start_time = 0;
    double end_time = 0;
    double duration = 0;
    double percentage = 0;  ///< of the roasting time (charge to drop)

    friend bool operator==(const PhaseRecord &, const PhaseRecord &) = default;
};

/// {"phase", "startTime", "endTime", "duration", "percentage"}
void to_json(Json &out, const PhaseRecord &phase);

/// What a finished roast's events say about it, as stored with the batch. Times are on the roast
/// timeline; temperatures in °C; absent where the events needed are missing.
struct RoastFigures
{
    std::optional<double> charge_temp;
    std::optional<double> drop_temp;
    std::optional<double> dry_end_time;
    std::optional<double> dry_end_temp;
    std::optional<double> first_crack_time;
    std::optional<double> first_crack_temp;
    std::optional<double> second_crack_time;
    std::optional<double> roasting_time;
    std::optional<double> development_time;
    std::optional<double> development_ratio;  ///< percent
    std::vector<PhaseRecord> phases;
};

/// At the end of a roast without a drop, the roast ends at its last point: adds an automatic drop
/// there. False (and nothing added) when a drop exists.
bool add_closing_drop(RoastEventList &events, double time, double bt, double et);

/// The figures and phases of a finished roast.
RoastFigures compute_roast_figures(const RoastEventList &events);

/// Weight loss of a batch, from weights in grams.
struct WeightLoss
{
    std::optional<double> amount;   ///< grams
    std::optional<double> percent;
};
WeightLoss compute_weight_loss(std::optional<double> charge_weight, std::optional<double> drop_weight);

}  // namespace quelvane
