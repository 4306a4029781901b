#pragma once

#include "data/batch_session.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace quelvane::ui {

/// One batch on the production chart: its stored roast time (s) and drop temperature (°C).
struct ProductionBatch
{
    QString id;
    std::optional<double> roastingTime;
    std::optional<double> dropTemp;

    friend bool operator==(const ProductionBatch &, const ProductionBatch &) = default;
};

/// A mean over the batches that have the figure.
struct ProductionMean
{
    std::optional<double> value;
    int batches = 0;

    friend bool operator==(const ProductionMean &, const ProductionMean &) = default;
};

/// What a run of batches produced, from the figures stored with each batch (g, %, s, °C). A batch
/// without a figure is left out of that figure only; the `…Batches` counts say how many it covers.
struct ProductionSummary
{
    int batches = 0;
    double greenGrams = 0;
    int greenBatches = 0;
    double roastedGrams = 0;
    int roastedBatches = 0;
    ProductionMean weightLoss;  // %
    ProductionMean developmentRatio;  // %
    /// Every batch in roast order (start time, else creation time; oldest first).
    std::vector<ProductionBatch> series;

    friend bool operator==(const ProductionSummary &, const ProductionSummary &) = default;
};

/// The summary of `sessions[i]` for each `i` in `matched` (indices out of range are ignored).
ProductionSummary production_summary(const QList<RoastSession> &sessions, std::span<const int> matched);

}  // namespace quelvane::ui
