/*
 * Builds the request for a profile suggestion from a bean, an optional roaster, a target level and
 * a charge weight. It then turns the engine's response into an unsaved Profile. One helper reads
 * the response's numeric figures and rejects members that are missing, non-numeric or non-finite.
 * The phase ends in the response also set the plan's phase boundaries.
 */
#include "data/suggested_profile.h"

#include <cmath>

namespace quelvane::ui {
namespace {

std::optional<double> number_at(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    // NaN and infinities count as absent, so every figure used later is finite.
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

}  // namespace

Json suggestion_request(const SuggestionAsk &ask)
{
    Json bean = Json::object();
    bean["origin"] = ask.bean.origin.toStdString();
    bean["process"] = ask.bean.process.toStdString();
    // Optional bean fields that are unknown are left out of the request instead of being sent as
    // null.
    if (ask.bean.variety)
        bean["variety"] = ask.bean.variety->toStdString();
    if (ask.bean.moisture)
        bean["moisture"] = *ask.bean.moisture;
    if (ask.bean.density)
        bean["density"] = *ask.bean.density;
    Json roaster = Json::object();
    // With no roaster chosen, each member is still present: blank names, capacity 0 and heat
    // source "gas".
    roaster["manufacturer"] = ask.roaster ? ask.roaster->manufacturer.toStdString() : std::string();
    roaster["model"] = ask.roaster ? ask.roaster->model.toStdString() : std::string();
    roaster["capacity"] = ask.roaster ? ask.roaster->capacity : 0.0;
    roaster["heatSource"] = ask.roaster ? ask.roaster->heatSource.toStdString() : std::string("gas");
    Json request = Json::object();
    request["bean"] = std::move(bean);
    request["roaster"] = std::move(roaster);
    request["targetLevel"] = ask.targetLevel.toStdString();
    request["chargeWeight"] = ask.chargeWeightKg.value_or(0.0);
    return request;
}

std::optional<Suggestion> suggestion_from_response(const Json &response, const SuggestionAsk &ask, const QString &name)
{
    if (!response.is_object() || !response.contains("profile") || !response["profile"].is_object())
        return std::nullopt;
    const Json &figures = response["profile"];
    const auto charge = number_at(figures, "chargeTemp");
    const auto turning = number_at(figures, "turningPointTemp");
    const auto crack = number_at(figures, "firstCrackTemp");
    const auto drop = number_at(figures, "dropTemp");
    const auto total = number_at(figures, "totalTime");
    const auto drying = number_at(figures, "dryingPhaseEnd");
    const auto maillard = number_at(figures, "mailardPhaseEnd");
    const auto development = number_at(figures, "developmentTime");
    // All eight figures must be present and finite; one missing figure rejects the whole response.
    if (!charge || !turning || !crack || !drop || !total || !drying || !maillard || !development)
        return std::nullopt;

    Suggestion suggestion;
    Profile &p = suggestion.profile;
    p.name = name;
    p.isAiGenerated = true;
    p.targetRoastLevel = ask.targetLevel;
    if (!ask.bean.id.isEmpty())
        p.beanId = ask.bean.id;
    if (ask.roaster)
        p.roasterId = ask.roaster->id;
    p.chargeTemp = *charge;
    p.turningPointTemp = *turning;
    p.firstCrackTemp = *crack;
    p.dropTemp = *drop;
    // Times are rounded to whole units, so 599.6 becomes 600.
    p.totalTime = static_cast<int>(std::lround(*total));
    p.dryingPhaseEnd = static_cast<int>(std::lround(*drying));
    p.mailardPhaseEnd = static_cast<int>(std::lround(*maillard));
    p.developmentTime = static_cast<int>(std::lround(*development));
    p.startWeight = ask.chargeWeightKg;
    // The engine answers with named members; the profile holds its points as the stored rows.
    if (const auto points = figures.find("curvePoints"); points != figures.end() && points->is_array())
        for (const Json &point : *points) {
            const auto time = number_at(point, "timestamp");
            const auto bt = number_at(point, "targetBt");
            // A point without a finite timestamp and target BT is dropped; ROR, power and airflow
            // may each be absent.
            if (time && bt)
                p.curvePoints.append({*time, *bt, number_at(point, "targetRor"), number_at(point, "power"),
                                      number_at(point, "airflow")});
        }
    // The plan's phases follow the suggested phase ends, so the editor shows them as planned.
    p.events = ProfileEvents::defaults();
    // The phase boundaries follow the rounded phase ends. For example, dryingPhaseEnd 240,
    // mailardPhaseEnd 480 and totalTime 600 give phases 0–240, 240–480 and 480–600. If the
    // defaults hold fewer than three phases, they stay as they are.
    if (p.events.phases.size() >= 3) {
        p.events.phases[0].startTime = 0;
        p.events.phases[0].endTime = p.dryingPhaseEnd;
        p.events.phases[1].startTime = p.dryingPhaseEnd;
        p.events.phases[1].endTime = p.mailardPhaseEnd;
        p.events.phases[2].startTime = p.mailardPhaseEnd;
        p.events.phases[2].endTime = p.totalTime;
    }
    p.content = ProfileContent::loaded;
    // A missing confidence reads as 0 and a missing reasoning as empty text.
    suggestion.confidence = number_at(response, "confidence").value_or(0);
    suggestion.reasoning = QString::fromStdString(response.value("reasoning", std::string()));
    return suggestion;
}

}  // namespace quelvane::ui
