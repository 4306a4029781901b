/*
 * Builds the Artisan log object of a finished roast from its recorded points, events, control
 * changes, batch and roaster, and names the file it is exported to. Every per-sample list is drawn
 * from one Samples view, which filters and time-sorts the points once, so index i means the same
 * sample in timex, temp1, temp2, the extra channels and the event marks. Event times become
 * indices through Samples::nearest, and computed_summary then derives Artisan's summary figures
 * from those indices. Controller readings outside the standard channels are added as one extra
 * object when any exist.
 */
#include "logs/artisan_log_builder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace quelvane {

namespace {

// Pounds are grams divided by this: 1000 g becomes about 2.2046 lb.
constexpr double grams_per_pound = 453.59237;

/// Seconds since 1970 of an ISO-8601 UTC time ("2025-12-15T09:30:00Z", fractions ignored); 0 when
/// it cannot be read.
std::time_t epoch_of(std::string_view iso)
{
    // Fields the text lacks stay 0, so "2025-12-15" alone gives midnight of that day.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // At least year, month and day must be read; the time part is optional and no zone suffix is
    // looked at.
    if (std::sscanf(std::string(iso).c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second) < 3)
        return 0;
    using namespace std::chrono;
    // sys_days counts whole days since 1970-01-01, so that count times 86400 plus the clock fields
    // gives UTC seconds.
    const sys_days date = year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day)));
    return static_cast<std::time_t>(date.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
}

// Gives the empty string when the formatted text would not fit in the 64-byte buffer, since
// strftime then returns 0.
std::string format_time(const std::tm &tm, const char *format)
{
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

/// A channel value as Artisan expects it: -1 for missing or out of its range.
double channel_value(const std::optional<double> &value, double min, double max)
{
    // A NaN fails the range test and also becomes -1; a power of 120 lies outside 0..100 and is
    // written as -1.
    if (!value || *value == -1 || !(*value >= min && *value <= max))
        return -1;
    return *value;
}

// A time-sorted view of the usable points, held as pointers into the caller's span, which must
// outlive it; the stable sort keeps equal timestamps in input order.
class Samples
{
public:
    explicit Samples(std::span<const DataPoint> points)
    {
        for (const auto &point : points)
            // A NaN fails both comparisons and stays out, as a negative reading does.
            if (point.bt >= 0 && point.et >= 0 && std::isfinite(point.timestamp))
                m_points.push_back(&point);
        std::ranges::stable_sort(m_points, {}, [](const DataPoint *p) { return p->timestamp; });
    }

    std::size_t size() const { return m_points.size(); }
    bool empty() const { return m_points.empty(); }
    const DataPoint &operator[](std::size_t i) const { return *m_points[i]; }

    /// The index of the sample nearest to `time` (the first on ties); 0 without a time or samples.
    std::size_t nearest(std::optional<double> time) const
    {
        // A time of exactly 0 is treated as absent and also gives index 0.
        if (!time || *time == 0 || m_points.empty())
            return 0;
        std::size_t best = 0;
        // Linear scan; the strict comparison keeps the earlier sample on a tie, so for samples at
        // 10 and 12 a time of 11 picks 10.
        for (std::size_t i = 1; i < m_points.size(); ++i)
            if (std::abs(m_points[i]->timestamp - *time) < std::abs(m_points[best]->timestamp - *time))
                best = i;
        return best;
    }

    // Maps each kept sample through value_of in sorted order, so every column has size() entries.
    Json column(auto value_of) const
    {
        Json list = Json::array();
        for (const DataPoint *point : m_points)
            list.push_back(value_of(*point));
        return list;
    }

private:
    std::vector<const DataPoint *> m_points;
};

// charge, fc and drop are sample indices; lookups past the end read as 0, and an fc of 0 means no
// first crack.
Json computed_summary(const Samples &samples, std::size_t charge, std::size_t fc, std::size_t drop)
{
    auto t = [&](std::size_t i) { return i < samples.size() ? samples[i].timestamp : 0.0; };
    auto bt = [&](std::size_t i) { return i < samples.size() ? samples[i].bt : 0.0; };
    auto et = [&](std::size_t i) { return i < samples.size() ? samples[i].et : 0.0; };

    // The turning point: the lowest BT from charge up to first crack (to the end without one).
    const std::size_t tp_end = fc > 0 ? fc : samples.size();
    // Strict less keeps the first of equal lowest readings.
    std::size_t tp = charge;
    for (std::size_t i = charge; i < tp_end && i < samples.size(); ++i)
        if (bt(i) < bt(tp))
            tp = i;
    double met = 0;
    // Starts from 0, so with no samples MET is 0.
    for (std::size_t i = 0; i < samples.size(); ++i)
        met = std::max(met, et(i));

    const double fc_time = fc > 0 ? t(fc) : 0;
    // With charge at 10 s, TP at 100 s, first crack at 500 s and drop at 700 s: total 690, finish
    // 200, mid 400, and the dry phase below comes to 90, the charge-to-TP span.
    const double total = t(drop) - t(charge);
    const double finish = fc_time > 0 ? t(drop) - fc_time : 0;
    const double mid = fc_time > 0 ? fc_time - t(tp) : 0;
    double auc = 0;
    // Trapezoid area of BT above 100 from TP up to drop: BT 150 then 170 over 2 s adds
    // ((150+170)/2 − 100)·2 = 120; stretches below 100 subtract.
    for (std::size_t i = tp; i < drop && i + 1 < samples.size(); ++i)
        auc += ((bt(i) + bt(i + 1)) / 2 - 100) * (t(i + 1) - t(i));

    Json computed = Json::object();
    computed["CHARGE_ET"] = et(charge);
    computed["CHARGE_BT"] = bt(charge);
    computed["TP_idx"] = tp;
    // Times are written relative to the charge sample, not to the start of the recording.
    computed["TP_time"] = t(tp) - t(charge);
    computed["TP_ET"] = et(tp);
    computed["TP_BT"] = bt(tp);
    computed["MET"] = met;
    computed["FCs_time"] = fc_time > 0 ? fc_time - t(charge) : 0.0;
    computed["FCs_ET"] = fc > 0 ? et(fc) : 0.0;
    computed["FCs_BT"] = fc > 0 ? bt(fc) : 0.0;
    // DROP_time and totaltime hold the same charge-to-drop span.
    computed["DROP_time"] = total;
    computed["DROP_ET"] = et(drop);
    computed["DROP_BT"] = bt(drop);
    computed["totaltime"] = total;
    computed["dryphasetime"] = total - mid - finish;
    computed["midphasetime"] = mid;
    computed["finishphasetime"] = finish;
    computed["AUC"] = std::round(auc);
    computed["AUCbegin"] = "TP";
    computed["AUCbase"] = 100;
    return computed;
}

/// Controller readings beyond the standard channels, one list per name, 0 where a sample lacks it.
std::optional<Json> extra_readings(const Samples &samples)
{
    // Block names left out of the extra lists.
    static constexpr std::array<std::string_view, 6> standard = {"bean", "air", "burner", "drum", "damper", "damper_per"};
    std::vector<std::string> names;
    // Collects names in first-seen order with duplicates skipped, so the output order follows the
    // samples.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].db_blocks)
            continue;
        for (const auto &block : *samples[i].db_blocks)
            for (const auto &[name, _] : block.parsed)
                if (std::ranges::find(standard, name) == standard.end() && std::ranges::find(names, name) == names.end())
                    names.push_back(name);
    }
    if (names.empty())
        return std::nullopt;
    Json channels = Json::object();
    for (const auto &name : names)
        channels[name] = samples.column([&](const DataPoint &point) { return point.block_value(name).value_or(0.0); });
    return channels;
}

}  // namespace

Json build_artisan_log(std::span<const DataPoint> points, const RoastEventList &events,
                       std::span<const ControlEvent> control_events, const ArtisanLogBatch &batch,
                       const std::optional<ArtisanLogRoaster> &roaster, LogWeightUnit unit)
{
    const Samples samples(points);
    // An absent event gives nullopt, which nearest maps to index 0.
    auto time_of = [&](EventType type) -> std::optional<double> {
        const RoastEvent *event = events.find(type);
        return event ? std::optional(event->time) : std::nullopt;
    };
    // The marks sit on the samples nearest the roast's own events: a recording usually starts before
    // the charge and may run on after the drop, and a reader measures every figure from these marks.
    // Without a charge the log starts at its first sample; without a drop it ends at its last.
    const std::size_t charge = samples.nearest(time_of(EventType::charge));
    const std::size_t dry_end = samples.nearest(time_of(EventType::dry_end));
    const std::size_t fc = samples.nearest(time_of(EventType::fc_start));
    const std::size_t fc_end = samples.nearest(time_of(EventType::fc_end));
    const std::size_t sc = samples.nearest(time_of(EventType::sc_start));
    const std::size_t sc_end = samples.nearest(time_of(EventType::sc_end));
    const std::size_t last = samples.empty() ? 0 : samples.size() - 1;
    const std::size_t drop = time_of(EventType::drop) ? samples.nearest(time_of(EventType::drop)) : last;

    // An unreadable start time gives epoch 0, so the date fields then show the local time of epoch
    // 0.
    const std::time_t epoch = epoch_of(batch.start_time);
    std::tm local{};
    localtime_r(&epoch, &local);

    const double weight_factor = unit == LogWeightUnit::pounds ? 1 / grams_per_pound : 1;
    std::string compact_id;
    // The batch id with every '-' removed: "ab-12-cd" becomes "ab12cd".
    std::ranges::copy_if(batch.id, std::back_inserter(compact_id), [](char c) { return c != '-'; });

    Json log = Json::object();
    log["recording_version"] = "3";
    log["version"] = "3.4.0";
    log["mode"] = "C";
    log["locale"] = "ko";
    log["title"] = batch.notes.empty() ? std::string("Untitled Roast") : batch.notes;
    log["roastertype"] = roaster ? roaster->manufacturer + " " + roaster->model : std::string("Unknown Roaster");
    log["roastersize"] = roaster ? roaster->capacity : 0.0;
    log["roastdate"] = format_time(local, "%a %b %d %Y");
    // The first ten characters of the ISO text, its date as given in UTC, while roastdate above is
    // local.
    log["roastisodate"] = batch.start_time.substr(0, 10);
    log["roasttime"] = format_time(local, "%H:%M:%S");
    log["roastepoch"] = epoch;
    // tm_gmtoff is the local offset east of UTC in seconds, filled in by localtime_r.
    log["roasttzoffset"] = local.tm_gmtoff;
    log["roastUUID"] = compact_id;
    log["beans"] = "";
    // Missing weights are written as 0; both go through the same factor.
    log["weight"] = Json::array({batch.charge_weight.value_or(0) * weight_factor,
                                 batch.drop_weight.value_or(0) * weight_factor,
                                 unit == LogWeightUnit::pounds ? "Lb" : "g"});
    const Json timex = samples.column([](const DataPoint &p) { return p.timestamp; });
    log["timex"] = timex;
    log["temp1"] = samples.column([](const DataPoint &p) { return p.et; });
    log["temp2"] = samples.column([](const DataPoint &p) { return p.bt; });
    // Eight indices in the order charge, dry end, first crack start and end, second crack start
    // and end, drop, then a fixed 0; any of the first six without an event points at index 0.
    log["timeindex"] = Json::array({charge, dry_end, fc, fc_end, sc, sc_end, drop, 0});

    Json special = Json::array(), types = Json::array(), values = Json::array(), labels = Json::array();
    // Four parallel lists, one entry per control change in the given order, each time mapped to
    // its nearest sample.
    for (const auto &change : control_events) {
        special.push_back(samples.nearest(change.timestamp));
        types.push_back(change.type);
        // Scaled as value / 10 + 1, so 50 is written as 6 and 0 as 1.
        values.push_back(change.value / 10 + 1);
        labels.push_back(change.label);
    }
    log["specialevents"] = std::move(special);
    log["specialeventstype"] = std::move(types);
    log["specialeventsvalue"] = std::move(values);
    log["specialeventsStrings"] = std::move(labels);
    log["etypes"] = Json::array({"Air", "Drum", "SP", "Burner", "--"});
    log["extradevices"] = Json::array({0, 0});
    // Both extra devices share the main time column, so their series line up with timex.
    log["extratimex"] = Json::array({timex, timex});
    log["extratemp1"] = Json::array({samples.column([](const DataPoint &p) { return channel_value(p.power, 0, 100); }),
                                     samples.column([](const DataPoint &p) { return channel_value(p.airflow, 0, 100); })});
    log["extratemp2"] = Json::array({samples.column([](const DataPoint &p) { return channel_value(p.drum_speed, 0, 500); }),
                                     samples.column([](const DataPoint &p) { return channel_value(p.pressure, -100, 2000); })});
    log["extraname1"] = Json::array({"Power %", "Airflow %"});
    log["extraname2"] = Json::array({"Drum Speed RPM", "Pressure mbar"});
    Json computed = computed_summary(samples, charge, fc, drop);
    Json phases = Json::array();
    // These are read from computed before it is moved into the log, so the two steps cannot swap.
    for (const char *key : {"TP_BT", "FCs_BT", "DROP_BT", "totaltime"})
        phases.push_back(std::round(computed[key].get<double>()));
    log["computed"] = std::move(computed);
    log["phases"] = std::move(phases);
    log["zmax"] = 25;
    log["zmin"] = 0;
    log["ymax"] = 400;
    log["ymin"] = 0;
    log["samplinginterval"] = 1;
    // Added only when some sample carries a non-standard block name.
    if (auto readings = extra_readings(samples))
        log["quelvane_channels"] = std::move(*readings);
    return log;
}

std::string artisan_log_file_name(std::time_t utc_now, const std::optional<ArtisanLogRoaster> &roaster)
{
    std::tm utc{};
    gmtime_r(&utc_now, &utc);
    // UTC, not local time, unlike the dates inside the log.
    std::string name = format_time(utc, "%Y%m%d_%H%M%S") + "_";
    if (!roaster) {
        name += "unknown";
    } else {
        // A roaster whose names keep no allowed characters leaves only the joining "_".
        for (char c : roaster->manufacturer + "_" + roaster->model)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
                name.push_back(c);
    }
    return name + ".alog";
}

}  // namespace quelvane
