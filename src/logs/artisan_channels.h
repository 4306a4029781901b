#pragma once

#include "logs/artisan_fields.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvane {

/// The channel key an extra device of an Artisan log feeds, from its name with the `etypes`
/// placeholders filled in (`resolved`) and its name as written (`raw`); none for an unknown device.
std::optional<std::string_view> device_channel_key(std::string_view resolved, std::string_view raw);

/// The extra channels of a log, aligned with its main time axis: the application's own channels
/// (written on export) and Artisan's extra devices.
class ArtisanChannels
{
public:
    /// Reads the channels of `log`; `timex` is the main time axis (non-numbers as 0). Writes one
    /// "[alog]" line per channel and device to `diagnostics`.
    ArtisanChannels(const ArtisanFields &log, const std::vector<double> &timex, std::string &diagnostics);

    /// Appends the channel values at main sample `index` to `out`.
    void values_at(std::size_t index, std::vector<std::pair<std::string, double>> &out) const;

private:
    struct Series
    {
        std::string key;
        std::vector<double> values;
    };

    using DeviceLists = std::optional<std::vector<std::optional<NumberList>>>;

    void add_devices(const DeviceLists &temps, std::string_view temps_key, const std::vector<std::string> &names,
                     const DeviceLists &extratimex, const std::vector<std::string> &etypes,
                     const std::vector<double> &timex, std::string &diagnostics);

    std::vector<Series> m_own;      // by index; a value of 0 counts as absent except for "burner_set"
    std::vector<Series> m_devices;  // resampled onto the main axis; a negative value counts as absent
};

}  // namespace quelvane
