/*
 * Builds the three phase colours from the settings in drying, Maillard, development order and
 * picks one by its stored name. Any name other than drying or maillard gets the development
 * colour.
 */
#include "widgets/phase_palette.h"

#include "stores/general_settings_store.h"

namespace quelvane::ui {

PhaseColours phase_palette(const GeneralSettings &settings)
{
    return {QColor(settings.dryingPhase.color), QColor(settings.maillardPhase.color),
            QColor(settings.developmentPhase.color)};
}

QColor phase_colour(const PhaseColours &palette, std::string_view phase)
{
    if (phase == "drying")
        return palette[0];
    if (phase == "maillard")
        return palette[1];
    return palette[2];
}

}  // namespace quelvane::ui
