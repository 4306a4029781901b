#pragma once

#include "data/bean.h"
#include "data/profile.h"
#include "data/roaster.h"
#include "lib/json.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// What a roaster asks a suggestion for.
struct SuggestionAsk
{
    Bean bean;
    std::optional<Roaster> roaster;
    QString targetLevel = QStringLiteral("medium");  ///< "light" … "dark", as the save dialog stores levels
    std::optional<double> chargeWeightKg;
};

/// The `request` of `ai_recommend_profile`. A roaster left unchosen is sent blank (the engine does not
/// weigh it); the charge weight goes in kilograms, 0 when unknown.
Json suggestion_request(const SuggestionAsk &ask);

/// A suggestion as the dialog shows it before anything is stored.
struct Suggestion
{
    Profile profile;  ///< ready to create: marked as suggested, with its curve and phase times
    double confidence = 0;  ///< 0 … 1
    QString reasoning;
};

/// The response of `ai_recommend_profile` as a new profile named `name` for the asked bean, roaster
/// and level; nothing when the response lacks the profile's figures.
std::optional<Suggestion> suggestion_from_response(const Json &response, const SuggestionAsk &ask, const QString &name);

}  // namespace quelvane::ui
