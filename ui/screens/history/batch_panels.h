#pragma once

#include "data/batch_curve.h"
#include "roasting/units.h"
#include "widgets/chart_overlay_layout.h"

#include <QString>

class QFrame;
class QLabel;
class QTableWidget;
class QWidget;

namespace quelvane::ui {

class Translator;

/// The read-only panels of a batch's detail, built from what was read.
namespace batch_panels {

/// A titled, framed panel; its body goes into the returned frame's layout.
QFrame *panel(const QString &title, QWidget *parent);
/// A label for stored or user text: never read as markup.
QLabel *plain_label(const QString &text, QWidget *parent);
/// A grey box in place of a panel's content while the batch loads.
QFrame *loading_box(int height, QWidget *parent);

/// Events beside phases, in the settings' phase colours; null when both lists are empty.
QWidget *events_and_phases(const BatchCurve &curve, TemperatureUnit unit, const Translator &t, const PhaseColours &palette,
                           QWidget *parent);
/// Every 30th point and the last, times from the first point.
QTableWidget *data_table(const std::vector<DataPoint> &points, const Translator &t, QWidget *parent);
/// One row per control change, times from the first point (or the first change).
QTableWidget *control_table(const BatchCurve &curve, TemperatureUnit unit, const Translator &t, QWidget *parent);

/// The indices the data table shows: 0, 30, 60, … and the last.
std::vector<std::size_t> thinned_indices(std::size_t count);
/// "★★★☆☆" for 3.
QString rating_stars(int rating);

}  // namespace batch_panels
}  // namespace quelvane::ui
