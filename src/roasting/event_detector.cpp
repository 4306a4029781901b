/*
 * Finds roast events as data points arrive, one point per call, keeping the previous BT and
 * reference reading, the running peaks, the minimum and a rising count between calls. Charge is
 * placed at the BT peak once BT has fallen charge_drop_delta below it, and TP at the post-charge
 * minimum once BT has risen tp_rising_count times. Dry end, first crack and second crack fire when
 * the reference temperature crosses its threshold upward. Drop is placed at the BT peak after
 * first crack. Each event needs its predecessor, and rearm lets a removed event be found again
 * from the latest point.
 */
#include "roasting/event_detector.h"

namespace quelvane {

namespace {

bool crossed(double previous, double threshold, double now)
{
    // Strictly below, then at or above: previous 149.9 and now 150 against 150 cross, but previous
    // 150 does not.
    return previous < threshold && threshold <= now;
}

}  // namespace

void EventDetector::detect(const DataPoint &point, const EventSettings &settings, RoastEventList &events)
{
    const Reading now{point.timestamp, point.bt, point.et};
    const double bt = point.bt;
    const double ref = settings.reference_temp == ReferenceTemp::bt ? point.bt : point.et;
    const auto &flags = settings.auto_detect;
    m_last = now;

    // The -inf previous reference marks the first point, which only seeds the state.
    if (m_prev_ref == -inf) {
        m_prev_bt = bt;
        m_prev_ref = ref;
        m_peak = now;
        // A roast whose charge is already known (the intake marked it when it restarted the
        // timeline) tracks the turning point from its first point.
        if (events.has(EventType::charge))
            m_min_after_charge = now;
        return;
    }

    if (flags.charge && !events.has(EventType::charge)) {
        if (bt > m_peak.bt)
            m_peak = now;
        // The event takes the peak's time and temperatures, not the current point's. With a peak
        // of 200 and BT 195 and a delta of 5, charge is recorded at the peak.
        if (m_peak.bt - bt >= settings.charge_drop_delta) {
            events.add(make_event(EventType::charge, m_peak.time, m_peak.bt, m_peak.et, true));
            m_min_after_charge = now;
            m_rising_count = 0;
        }
    }

    if (flags.tp && events.has(EventType::charge) && !events.has(EventType::tp)) {
        // A new minimum moves the turning point and restarts the count, so TP lands at the lowest
        // reading before a sustained rise.
        if (bt < m_min_after_charge.bt) {
            m_min_after_charge = now;
            m_rising_count = 0;
        } else if (bt > m_prev_bt) {
            ++m_rising_count;
        } else if (bt < m_prev_bt) {
            m_rising_count = 0;
        }
        // An equal reading (a controller repeating its last value) neither rises nor falls.
        if (m_rising_count >= settings.tp_rising_count)
            events.add(make_event(EventType::tp, m_min_after_charge.time, m_min_after_charge.bt,
                                  m_min_after_charge.et, true));
    }

    if (flags.yellow && events.has(EventType::tp) && !events.has(EventType::dry_end)
        && crossed(m_prev_ref, settings.yellow_temp, ref))
        events.add(make_event(EventType::dry_end, now.time, now.bt, now.et, true));

    if (flags.fc && events.has(EventType::dry_end) && !events.has(EventType::fc_start)
        && crossed(m_prev_ref, settings.fc_temp, ref)) {
        events.add(make_event(EventType::fc_start, now.time, now.bt, now.et, true));
        m_peak_after_fc = now;
    }

    if (flags.sc && events.has(EventType::fc_start) && !events.has(EventType::sc_start)
        && crossed(m_prev_ref, settings.sc_temp, ref))
        events.add(make_event(EventType::sc_start, now.time, now.bt, now.et, true));

    if (flags.drop && events.has(EventType::fc_start) && !events.has(EventType::drop)) {
        // The peak starts at the first crack point, set when first crack was added.
        if (bt > m_peak_after_fc.bt)
            m_peak_after_fc = now;
        if (m_peak_after_fc.bt - bt >= settings.drop_drop_delta)
            events.add(make_event(EventType::drop, m_peak_after_fc.time, m_peak_after_fc.bt, m_peak_after_fc.et,
                                  true));
    }

    // The previous readings are updated only after every check, so each crossing compares this
    // point with the one before it.
    m_prev_bt = bt;
    m_prev_ref = ref;
}

void EventDetector::rearm(EventType type)
{
    // Before any point has arrived there is nothing to rearm from.
    if (!m_last)
        return;
    switch (type) {
    case EventType::charge:
        m_peak = *m_last;
        break;
    case EventType::tp:
        m_min_after_charge = *m_last;
        m_rising_count = 0;
        break;
    case EventType::drop:
        m_peak_after_fc = *m_last;
        break;
    default:
        // The crossing events need the reference to pass their threshold from below again.
        break;
    }
}

}  // namespace quelvane
