#pragma once

#include "roasting/overlay_curve.h"
#include "roasting/units.h"
#include "widgets/screen_context.h"

#include <QFrame>

#include <functional>

class QLabel;
class QToolButton;

namespace quelvane::ui {

/// A curve's weight as its log gave it: metric weights in kilograms with one decimal from 1 kg up,
/// else in whole grams; pounds stay pounds. `unit` is the curve's own ("g", "kg" or "lb").
QString overlay_weight_text(double weight, const std::string &unit);

/// The chip's detail lines: charge, turning point, first crack and drop temperatures in the display
/// unit, the three phases with their rises when the curve has them, and the total time, weight and
/// roaster.
QStringList overlay_detail_lines(const OverlayCurve &curve, TemperatureUnit unit, const Translator &translator);

/// The chip at the chart's top left for a loaded reference or background curve: a swatch in the
/// curve's colour (dimmed while hidden), its name, a button that shows or hides it, one that removes
/// it, and a fold-out with its figures. It reads its store and decides nothing.
class OverlayChip : public QFrame
{
    Q_OBJECT

public:
    enum class Kind { reference, background };

    OverlayChip(UiContext &context, Kind kind, QWidget *parent = nullptr);

    /// Shows the store's curve now (the chip follows its store's changes by itself).
    void refresh();

private:
    const OverlayCurve *curve() const;
    bool curveVisible() const;

    UiContext &m_context;
    Kind m_kind;
    QLabel *m_swatch = nullptr;
    QLabel *m_name = nullptr;
    QToolButton *m_eye = nullptr;
    QToolButton *m_expand = nullptr;
    QToolButton *m_remove = nullptr;
    QWidget *m_detail = nullptr;
    QWidget *m_phase_bar = nullptr;
    QLabel *m_lines = nullptr;
};

}  // namespace quelvane::ui
