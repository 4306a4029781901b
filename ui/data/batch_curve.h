#pragma once

#include "data/batch_session.h"
#include "data/library_database.h"
#include "roasting/roast_state.h"
#include "roasting/roasting_settings.h"

#include <QList>

#include <optional>
#include <vector>

namespace quelvane::ui {

/// What the detail, the export and the comparison read of one batch beyond its list row.
struct BatchCurve
{
    std::vector<DataPoint> points;
    std::vector<ControlEvent> controlEvents;
    QList<BatchEvent> events;
    QList<BatchPhase> phases;
    std::optional<QString> productId;
    std::optional<QString> productName;
    /// The batch's own row was read (the product fields above hold its values).
    bool rowRead = false;
    /// The first failed read; the lists of the reads that succeeded are kept.
    std::optional<QString> error;
};

/// Reads the events, the phases and the curve texts of batch `id`, the three reads at once.
QCoro::Task<BatchCurve> read_batch_curve(const LibraryDatabase &db, QString id);

/// The batch as a roast state the roasting chart draws: its points, control changes and the events of
/// known types (temperatures 0 when not stored).
RoastState batch_roast_state(const BatchCurve &curve);

/// The batch's turning point: its "tp" event's time.
std::optional<double> batch_turning_point(const QList<BatchEvent> &events);

/// BT and ET rate of rise over the whole stored curve: smoothed both ways with the general smoothing
/// window, over the RoR period, clamped to −30 … 40 and blank before the batch's turning point (so a
/// batch without one shows no RoR).
struct BatchRor
{
    std::vector<std::optional<double>> bt;
    std::vector<std::optional<double>> et;
};
BatchRor batch_ror(const std::vector<DataPoint> &points, const QList<BatchEvent> &events,
                   const RoastingSettings &settings);

/// The roast's time of charge: its "charge" event, else 0 (the start of the recording).
double batch_charge_time(const QList<BatchEvent> &events);

}  // namespace quelvane::ui
