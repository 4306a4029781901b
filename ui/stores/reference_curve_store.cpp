/*
 * Holds one optional reference curve and its visibility flag; each mutator changes that state and
 * then emits changed, so listeners re-read both getters.
 */
#include "stores/reference_curve_store.h"

namespace quelvane::ui {

void ReferenceCurveStore::loadCurve(OverlayCurve curve, bool show_on_load)
{
    m_curve = std::move(curve);
    m_visible = show_on_load;
    Q_EMIT changed();
}

void ReferenceCurveStore::removeCurve()
{
    m_curve.reset();
    m_visible = true;
    Q_EMIT changed();
}

void ReferenceCurveStore::toggleVisibility()
{
    m_visible = !m_visible;
    Q_EMIT changed();
}

}  // namespace quelvane::ui
