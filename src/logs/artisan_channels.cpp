/*
 * Maps Artisan extra-device names to channel keys and gathers the extra channel values for each
 * main sample of an imported log. The constructor stores the application's own channels by index.
 * It resamples each recognised extra device onto the main time axis and skips unrecognised ones
 * with a diagnostics line. values_at then merges both kinds for one sample, own channels first.
 * Absence is encoded in the values themselves: 0 in own channels (except burner_set) and negative
 * values in devices. That is why numbers() fills non-numbers with 0 and -1 respectively.
 */
#include "logs/artisan_channels.h"

#include <algorithm>

namespace quelvane {

namespace {

std::string lower_ascii(std::string_view text)
{
    // Only A-Z are changed; every other byte, including multibyte UTF-8 such as the Hangul names
    // matched below, stays as it is.
    std::string out(text);
    for (auto &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The list with every element that is no number replaced by `non_number`.
std::vector<double> numbers(const NumberList &list, double non_number)
{
    // For example, {1.5, NaN, 3} with `non_number` -1 gives {1.5, -1, 3}.
    std::vector<double> out;
    out.reserve(list.size());
    for (const double value : list)
        out.push_back(number_or(value, non_number));
    return out;
}

void replace_all(std::string &text, std::string_view from, std::string_view to)
{
    // Searching resumes after the inserted text, so a replacement that itself contains `from` is
    // not expanded again and the loop ends.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// A device's values on the main time axis: by index when both axes have the same length, otherwise
// the last device sample not later than each main time (-1 before the first).
std::vector<double> resample(const std::vector<double> &values, const std::vector<double> &times,
                             const std::vector<double> &timex)
{
    // With equal lengths no times are compared: values are copied by index, and missing tail
    // values stay -1.
    if (times.size() == timex.size()) {
        std::vector<double> out(timex.size(), -1.0);
        std::copy_n(values.begin(), std::min(values.size(), out.size()), out.begin());
        return out;
    }
    // The last j (below the shorter length) with times[j] <= t is the last j whose suffix minimum is
    // <= t, and suffix minima never decrease: a binary search finds it even on an unsorted axis.
    const std::size_t usable = std::min(values.size(), times.size());
    // Example: times {0, 5, 3, 8} give suffix minima {0, 3, 3, 8}. For t = 4, upper_bound stops at
    // index 3, so values[2] is taken (time 3 is the last one not after 4). For t = -1, the search
    // stops at the start and the result is -1.
    std::vector<double> suffix_min(usable);
    for (std::size_t j = usable; j-- > 0;)
        suffix_min[j] = j + 1 < usable ? std::min(times[j], suffix_min[j + 1]) : times[j];
    std::vector<double> out;
    out.reserve(timex.size());
    for (const double t : timex) {
        const auto after = std::upper_bound(suffix_min.begin(), suffix_min.end(), t);
        out.push_back(after == suffix_min.begin() ? -1.0 : values[static_cast<std::size_t>(after - suffix_min.begin()) - 1]);
    }
    return out;
}

}  // namespace

std::optional<std::string_view> device_channel_key(std::string_view resolved, std::string_view raw)
{
    const std::string r = lower_ascii(resolved);
    const std::string n = lower_ascii(raw);
    // Both names are matched lowercased, and the first matching rule wins: rules on the resolved
    // name come before rules on the raw name. A "%" in either name selects a percent variant.
    const bool percent = contains(r, "%") || contains(n, "%");
    if (contains(r, "버너"))
        return percent ? "burner_set" : "burner";
    if (contains(r, "드럼"))
        return "drum";
    if (contains(r, "댐퍼"))
        return "air_set";
    if (contains(r, "공기")) {
        // Inside the same resolved-name rule, a "pa" in the raw name takes precedence over the
        // percent test.
        if (contains(n, "pa"))
            return "damper_set";
        return percent ? "damper_per" : "damper";
    }
    if (contains(n, "power") || contains(n, "burner"))
        return "burner_set";
    if (contains(n, "airflow"))
        return "damper_per";
    if (contains(n, "drum"))
        return "drum";
    if (contains(n, "pressure") || contains(n, "damper"))
        return "damper_set";
    return std::nullopt;
}

ArtisanChannels::ArtisanChannels(const ArtisanFields &log, const std::vector<double> &timex, std::string &diagnostics)
{
    if (log.quelvane_channels) {
        // Own channels keep 0 for non-numbers, which values_at treats as absent.
        for (const auto &[key, values] : *log.quelvane_channels) {  // keys come sorted
            m_own.push_back({key, numbers(values, 0.0)});
            diagnostics += "[alog] channel " + key + " (" + std::to_string(values.size()) + " values)\n";
        }
    }

    // An absent etypes list becomes empty, so names keep their placeholders unreplaced.
    const std::vector<std::string> etypes = log.etypes.value_or(std::vector<std::string>());
    add_devices(log.extratemp1, "extratemp1", log.extraname1, log.extratimex, etypes, timex, diagnostics);
    add_devices(log.extratemp2, "extratemp2", log.extraname2, log.extratimex, etypes, timex, diagnostics);
}

void ArtisanChannels::add_devices(const DeviceLists &temps, std::string_view temps_key,
                                  const std::vector<std::string> &names, const DeviceLists &extratimex,
                                  const std::vector<std::string> &etypes, const std::vector<double> &timex,
                                  std::string &diagnostics)
{
    if (!temps)
        return;
    // Without extra time axes, every device is taken to share the main axis.
    const bool has_times = extratimex && !extratimex->empty();

    for (std::size_t d = 0; d < temps->size(); ++d) {
        const auto &device = (*temps)[d];
        if (!device)
            continue;
        // A device with no name gets an empty name, which matches no rule and is skipped.
        const std::string raw = d < names.size() ? names[d] : std::string();
        std::string resolved = raw;
        // Each "{k}" in the name is replaced by etypes[k]; a placeholder with no matching etype
        // stays literal.
        for (std::size_t k = 0; k < etypes.size(); ++k)
            replace_all(resolved, "{" + std::to_string(k) + "}", etypes[k]);

        const auto key = device_channel_key(resolved, raw);
        diagnostics += "[alog] " + std::string(temps_key) + "[" + std::to_string(d) + "] '" + resolved + "' -> "
            + (key ? std::string(*key) : std::string(" SKIPPED")) + "\n";
        if (!key)
            continue;

        std::vector<double> times = timex;
        if (has_times) {
            // A device past the end of extratimex uses the last axis; a null axis falls back to
            // the main axis.
            const auto &axis = (*extratimex)[std::min(d, extratimex->size() - 1)];
            if (axis)
                times = numbers(*axis, 0.0);
        }
        // Device non-numbers become -1 so they read as absent after resampling; the resampled
        // series always has the main axis's length.
        m_devices.push_back({std::string(*key), resample(numbers(*device, -1.0), times, timex)});
    }
}

void ArtisanChannels::values_at(std::size_t index, std::vector<std::pair<std::string, double>> &out) const
{
    // `out` may already hold entries; only those appended by this call are searched for
    // duplicates.
    const auto first = static_cast<std::ptrdiff_t>(out.size());
    for (const auto &series : m_own) {
        // An own series shorter than the main axis contributes nothing past its end.
        if (index >= series.values.size())
            continue;
        const double value = series.values[index];
        // A 0 counts as no reading except for burner_set, where 0 is a real setting.
        if (value != 0 || series.key == "burner_set")
            out.emplace_back(series.key, value);
    }
    const auto own_end = static_cast<std::ptrdiff_t>(out.size());
    const auto same_key = [](const std::string &key) { return [&key](const auto &entry) { return entry.first == key; }; };
    for (const auto &series : m_devices) {
        // Device series have the length of the constructor's `timex` and are read unchecked, so
        // `index` must be below that length.
        const double value = series.values[index];
        if (value < 0)
            continue;
        // An own channel of the same name wins; a later device of the same key replaces an earlier one.
        if (std::any_of(out.begin() + first, out.begin() + own_end, same_key(series.key)))
            continue;
        const auto existing = std::find_if(out.begin() + own_end, out.end(), same_key(series.key));
        if (existing != out.end())
            existing->second = value;
        else
            out.emplace_back(series.key, value);
    }
}

}  // namespace quelvane
