#pragma once

#include "lib/json.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane {

struct BeanInput
{
    std::string origin;
    std::string process;
    std::optional<std::string> variety;
    std::optional<double> moisture;
    std::optional<double> density;
};

struct RoasterInput
{
    std::string manufacturer;
    std::string model;
    double capacity = 0.0;
    std::string heat_source;
};

struct AiRecommendRequest
{
    BeanInput bean;
    RoasterInput roaster;
    std::string target_level;
    double charge_weight = 0.0;
};

struct RecommendedCurvePoint
{
    int timestamp = 0;  // seconds from charge
    double target_bt = 0.0;
};

struct RecommendedProfile
{
    double charge_temp = 0.0;
    double turning_point_temp = 0.0;
    double first_crack_temp = 0.0;
    double drop_temp = 0.0;
    int total_time = 0;
    int drying_phase_end = 0;
    int maillard_phase_end = 0;
    int development_time = 0;
    std::vector<RecommendedCurvePoint> curve_points;
};

struct AiRecommendResponse
{
    RecommendedProfile profile;
    double confidence = 0.0;
    std::string reasoning;
};

struct ModelStatusResponse
{
    bool loaded = false;
    std::optional<std::string> version;
    std::optional<std::string> path;
};

/// Proposes a roast profile for a target roast level from a fixed table of heuristics. No learned
/// model is ever loaded; the explanation says so.
class InferenceEngine
{
public:
    /// The roaster and the charge weight are accepted but do not change the result.
    AiRecommendResponse recommend_profile(const BeanInput &bean, const RoasterInput &roaster,
                                          const std::string &target_level, double charge_weight) const;

    ModelStatusResponse model_status() const;

private:
    static constexpr bool model_loaded = false;
};

void to_json(Json &out, const RecommendedCurvePoint &point);
void to_json(Json &out, const RecommendedProfile &profile);
void to_json(Json &out, const AiRecommendResponse &response);
void to_json(Json &out, const ModelStatusResponse &status);

}  // namespace quelvane
