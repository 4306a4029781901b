/*
 * Builds a roast profile recommendation from a five-row table keyed by roast level, and turns the
 * recommendation and model-status types into JSON. recommend_profile picks the row, sets phase
 * boundaries as fixed fractions of the total time, and samples a two-segment target
 * bean-temperature curve every 30 seconds. The bean's origin and process appear only in the
 * reasoning text, and the roaster and charge weight are ignored. model_status reports the constant
 * model_loaded with no version or path.
 */
#include "recommendation/inference_engine.h"

namespace quelvane {

namespace {

// Every level's curve falls to this temperature, and the rise to the drop temperature is measured
// from it.
constexpr double turning_point_temp = 95.0;
constexpr int curve_step_seconds = 30;

struct LevelRow
{
    double charge_temp;
    double first_crack_temp;
    double drop_temp;
    int total_time;
};

/// The level table; an unknown level (matched case-sensitively) takes the medium row.
LevelRow level_row(const std::string &level)
{
    if (level == "light")
        return {185.0, 195.0, 205.0, 660};
    if (level == "medium-light")
        return {190.0, 200.0, 210.0, 720};
    if (level == "medium-dark")
        return {200.0, 208.0, 220.0, 840};
    if (level == "dark")
        return {205.0, 210.0, 228.0, 900};
    return {195.0, 205.0, 215.0, 780};
}

}  // namespace

AiRecommendResponse InferenceEngine::recommend_profile(const BeanInput &bean, const RoasterInput & /*roaster*/,
                                                       const std::string &target_level,
                                                       double /*charge_weight*/) const
{
    const LevelRow row = level_row(target_level);
    const int total = row.total_time;
    const double rise = row.drop_temp - turning_point_temp;
    // Integer division: for the medium row, 780 / 6 = 130 seconds. Every table total is at least
    // 660, so this is never zero, and the falling segment never divides by zero.
    const int turning_point_time = total / 6;

    RecommendedProfile profile;
    profile.charge_temp = row.charge_temp;
    profile.turning_point_temp = turning_point_temp;
    profile.first_crack_temp = row.first_crack_temp;
    profile.drop_temp = row.drop_temp;
    profile.total_time = total;
    // The drying and Maillard phases end at 5/12 and 9/12 of the total, and development is the
    // last quarter. For 780 these are 325, 585 and 195 seconds. Multiplying before dividing keeps
    // the integer results exact for the table's totals.
    profile.drying_phase_end = total * 5 / 12;
    profile.maillard_phase_end = total * 9 / 12;
    profile.development_time = total / 4;

    // There is one point per 30 seconds, including t = 0. Every table total is a multiple of 30,
    // so the last point lands exactly on the total: 780 gives 27 points, from 0 to 780.
    const int points = total / curve_step_seconds + 1;
    profile.curve_points.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        const int t = i * curve_step_seconds;
        double target;
        // For medium at t = 60 this gives 195 + (60/130)·(95 − 195) ≈ 148.8. At t = 780 it gives
        // 95 + (650/650)·120 = 215, the drop temperature.
        if (t <= turning_point_time) {
            // a straight fall from the charge temperature to the turning point
            target = row.charge_temp
                     + (static_cast<double>(t) / turning_point_time) * (turning_point_temp - row.charge_temp);
        } else {
            // a straight rise from the turning point to the drop temperature at the end
            target = turning_point_temp
                     + (static_cast<double>(t - turning_point_time) / (total - turning_point_time)) * rise;
        }
        profile.curve_points.push_back({t, target});
    }

    AiRecommendResponse response;
    response.profile = std::move(profile);
    // The confidence is fixed and no input changes it.
    response.confidence = 0.6;
    response.reasoning = "Heuristic profile for " + bean.origin + " " + bean.process + " bean targeting "
                         + target_level + " roast. ONNX model not loaded \u2014 rule-based fallback applied.";
    return response;
}

ModelStatusResponse InferenceEngine::model_status() const
{
    // The version and path stay empty because model_loaded is a compile-time false.
    return ModelStatusResponse{model_loaded, std::nullopt, std::nullopt};
}

void to_json(Json &out, const RecommendedCurvePoint &point)
{
    out = Json::object();
    out["timestamp"] = point.timestamp;
    out["targetBt"] = point.target_bt;
    // The profile carries no rate-of-rise, power or airflow targets, so these keys are always
    // written as null.
    out["targetRor"] = nullptr;
    out["power"] = nullptr;
    out["airflow"] = nullptr;
}

void to_json(Json &out, const RecommendedProfile &profile)
{
    out = Json::object();
    out["chargeTemp"] = profile.charge_temp;
    out["turningPointTemp"] = profile.turning_point_temp;
    out["firstCrackTemp"] = profile.first_crack_temp;
    out["dropTemp"] = profile.drop_temp;
    out["totalTime"] = profile.total_time;
    out["dryingPhaseEnd"] = profile.drying_phase_end;
    out["mailardPhaseEnd"] = profile.maillard_phase_end;  // the stored name has one l
    out["developmentTime"] = profile.development_time;
    out["curvePoints"] = profile.curve_points;
}

void to_json(Json &out, const AiRecommendResponse &response)
{
    out = Json::object();
    out["profile"] = response.profile;
    out["confidence"] = response.confidence;
    out["reasoning"] = response.reasoning;
}

void to_json(Json &out, const ModelStatusResponse &status)
{
    out = Json::object();
    out["loaded"] = status.loaded;
    out["version"] = optional_json(status.version);
    out["path"] = optional_json(status.path);
}

}  // namespace quelvane
