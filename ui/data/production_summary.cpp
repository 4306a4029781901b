#include "data/production_summary.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvane::ui {
namespace {

/// A stored weight counts when it is a real amount: the list shows 0 g as no weight too.
std::optional<double> weight_of(std::optional<double> grams)
{
    if (!grams || !std::isfinite(*grams) || *grams <= 0)
        return std::nullopt;
    return grams;
}

std::optional<double> figure_of(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

/// Milliseconds since the epoch, so that "…Z", "+02:00" and SQLite's own form order as times, not as text.
std::optional<qint64> time_of(const QString &stored)
{
    if (stored.isEmpty())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(normalize_timestamp(stored), Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    return when.toMSecsSinceEpoch();
}

/// When the batch was roasted: its start, else (an imported or synced row without one) its creation.
/// A batch with neither goes to the end.
qint64 roast_order_key(const RoastSession &s)
{
    if (const auto start = time_of(s.startTime))
        return *start;
    if (const auto created = time_of(s.createdAt))
        return *created;
    return std::numeric_limits<qint64>::max();
}

void add_to(ProductionMean &mean, double &sum, std::optional<double> value)
{
    if (!value)
        return;
    sum += *value;
    ++mean.batches;
}

}  // namespace

ProductionSummary production_summary(const QList<RoastSession> &sessions, std::span<const int> matched)
{
    ProductionSummary out;
    // Ties (and batches without a time) follow the order of `sessions`, not the column the list sorts
    // by, so that sorting the list never reshuffles the chart.
    std::vector<std::pair<qint64, int>> order;
    order.reserve(matched.size());
    double loss_sum = 0;
    double ratio_sum = 0;
    for (const int i : matched) {
        if (i < 0 || i >= sessions.size())
            continue;
        const RoastSession &s = sessions[i];
        ++out.batches;
        if (const auto green = weight_of(s.chargeWeight)) {
            out.greenGrams += *green;
            ++out.greenBatches;
        }
        if (const auto roasted = weight_of(s.dropWeight)) {
            out.roastedGrams += *roasted;
            ++out.roastedBatches;
        }
        add_to(out.weightLoss, loss_sum, figure_of(s.weightLoss));
        add_to(out.developmentRatio, ratio_sum, figure_of(s.developmentRatio));
        order.emplace_back(roast_order_key(s), i);
    }
    if (out.weightLoss.batches > 0)
        out.weightLoss.value = loss_sum / out.weightLoss.batches;
    if (out.developmentRatio.batches > 0)
        out.developmentRatio.value = ratio_sum / out.developmentRatio.batches;

    std::sort(order.begin(), order.end());
    out.series.reserve(order.size());
    for (const auto &[key, i] : order) {
        const RoastSession &s = sessions[i];
        out.series.push_back({s.id, figure_of(s.roastingTime), figure_of(s.dropTemp)});
    }
    return out;
}

}  // namespace quelvane::ui
