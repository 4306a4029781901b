#pragma once

#include "roasting/overlay_curve.h"

#include <QObject>

#include <optional>

namespace quelvane::ui {

/// The reference curve of the roast (a profile preview or an imported log), for this run of the
/// application only.
class ReferenceCurveStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<OverlayCurve> &referenceCurve() const { return m_curve; }
    bool isVisible() const { return m_visible; }

    /// Stores `curve`; it is shown when `show_on_load` (the general setting to preview a profile on
    /// load) says so.
    void loadCurve(OverlayCurve curve, bool show_on_load);
    /// Clears the curve; the next one starts visible.
    void removeCurve();
    void toggleVisibility();

Q_SIGNALS:
    void changed();

private:
    std::optional<OverlayCurve> m_curve;
    bool m_visible = true;
};

}  // namespace quelvane::ui
