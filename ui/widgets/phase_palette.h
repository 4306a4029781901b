#pragma once

#include "widgets/chart_overlay_layout.h"

#include <string_view>

namespace quelvane::ui {

struct GeneralSettings;

/// The phase colours a roaster chose in the settings (drying, Maillard, development): one palette for
/// the live chart, the save dialog and the batch detail, so one phase is one colour everywhere.
PhaseColours phase_palette(const GeneralSettings &settings);

/// The colour of a stored phase ("drying", "maillard", "development").
QColor phase_colour(const PhaseColours &palette, std::string_view phase);

}  // namespace quelvane::ui
