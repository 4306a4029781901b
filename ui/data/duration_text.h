#pragma once

#include "roasting/units.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// A batch figure's duration as every screen and the report show it ("01:20"; "-" when absent).
inline QString duration_text(std::optional<double> seconds)
{
    return QString::fromStdString(format_duration(seconds));
}

}  // namespace quelvane::ui
