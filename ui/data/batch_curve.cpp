/*
 * Loads one stored batch and turns it into the forms the charts use. read_batch_curve() issues
 * three queries, for events, phases and the session's curve texts with product fields, then
 * collects whatever succeeded into a BatchCurve. batch_roast_state() replays that curve into a
 * RoastState. batch_ror() derives bt and et rate of rise from the points, gated on the batch's
 * "tp" event.
 */
#include "data/batch_curve.h"

#include "data/row_fields.h"
#include "roasting/rate_of_rise.h"

namespace quelvane::ui {

QCoro::Task<BatchCurve> read_batch_curve(const LibraryDatabase &db, QString id)
{
    const Json params = id_params(id);
    // All three queries are started before the first co_await, so they run concurrently; the
    // awaits then only collect the results in turn.
    auto events_read = db.query(QString::fromUtf8("SELECT id, session_id, event_type, time, bt, et, auto FROM roast_events "
                                               "WHERE session_id = ?1 ORDER BY time ASC"),
                                params);
    auto phases_read = db.query(QString::fromUtf8("SELECT session_id, phase, start_time, end_time, duration, percentage "
                                               "FROM roast_phases WHERE session_id = ?1 ORDER BY start_time ASC"),
                                params);
    // The product columns lie after the curve texts, so they are read here rather than with the list.
    auto curve_read = db.query(QString::fromUtf8("SELECT data_points_json, control_events_json, product_id, product_name "
                                              "FROM roast_sessions WHERE id = ?1"),
                               params);
    auto events = co_await std::move(events_read);
    auto phases = co_await std::move(phases_read);
    auto curve = co_await std::move(curve_read);

    BatchCurve out;
    // Keeps only the first error message; rows from the reads that succeeded are still filled in.
    const auto failed = [&out](const StoreError &error) {
        if (!out.error)
            out.error = error.message;
    };
    if (events.ok()) {
        for (const Json &row : events.value())
            out.events.append(event_from_row(row));
    } else {
        failed(events.error());
    }
    if (phases.ok()) {
        for (const Json &row : phases.value())
            out.phases.append(phase_from_row(row));
    } else {
        failed(phases.error());
    }
    if (curve.ok()) {
        // When no session row matches, points stay empty and rowRead stays false, even though the
        // read itself succeeded.
        if (!curve.value().empty()) {
            const Json &row = curve.value().front();
            out.points = points_from_stored(row.value("data_points_json", Json()));
            out.controlEvents = control_events_from_stored(row.value("control_events_json", Json()));
            out.productId = row_text(row, "product_id");
            out.productName = row_text(row, "product_name");
            out.rowRead = true;
        }
    } else {
        failed(curve.error());
    }
    co_return out;
}

RoastState batch_roast_state(const BatchCurve &curve)
{
    RoastState state;
    for (const DataPoint &point : curve.points)
        state.add_data_point(point);
    for (const ControlEvent &change : curve.controlEvents)
        state.add_control_event(change);
    for (const BatchEvent &event : curve.events) {
        // Events whose type text is not recognised are dropped instead of failing the whole state.
        const auto type = event_type_from_string(event.eventType.toStdString());
        if (!type)
            continue;
        RoastEvent marked;
        marked.id = QString::number(event.id).toStdString();
        marked.type = *type;
        marked.time = event.time;
        // A missing stored temperature becomes 0.
        marked.bt = event.bt.value_or(0);
        marked.et = event.et.value_or(0);
        marked.automatic = event.automatic;
        state.add_event(std::move(marked));
    }
    return state;
}

std::optional<double> batch_turning_point(const QList<BatchEvent> &events)
{
    // Events arrive ordered by time from read_batch_curve, so this returns the earliest "tp";
    // duplicates after it are ignored.
    for (const BatchEvent &event : events)
        if (event.eventType == QLatin1String("tp"))
            return event.time;
    return std::nullopt;
}

double batch_charge_time(const QList<BatchEvent> &events)
{
    for (const BatchEvent &event : events)
        if (event.eventType == QLatin1String("charge"))
            return event.time;
    // 0 is the start of the recording when no charge was marked.
    return 0;
}

BatchRor batch_ror(const std::vector<DataPoint> &points, const QList<BatchEvent> &events,
                   const RoastingSettings &settings)
{
    std::vector<double> times;
    std::vector<double> bt;
    std::vector<double> et;
    times.reserve(points.size());
    bt.reserve(points.size());
    et.reserve(points.size());
    for (const DataPoint &p : points) {
        times.push_back(p.timestamp);
        bt.push_back(p.bt);
        et.push_back(p.et);
    }
    CurveRorOptions options;
    options.period = settings.ror_period_seconds();
    // Non-causal smoothing uses samples on both sides of each point, which is possible because the
    // stored curve is complete.
    options.causal = false;
    options.radius = settings.base_smooth_window;
    const auto turning_point = batch_turning_point(events);
    const auto ror_of = [&](const std::vector<double> &values) {
        const auto smoothed = smooth_curve(values, settings.base_smooth_window, false);
        // curve_ror takes optional values, so the smoothed numbers are wrapped, every one of them
        // present.
        const std::vector<std::optional<double>> present(smoothed.begin(), smoothed.end());
        auto ror = curve_ror(times, present, options);
        if (turning_point)
            mask_before_turning_point(ror, times, turning_point);
        else
            std::fill(ror.begin(), ror.end(), std::nullopt);
        return ror;
    };
    return {ror_of(bt), ror_of(et)};
}

}  // namespace quelvane::ui
