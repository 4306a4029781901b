/*
 * Builds the default batch name by keeping the first 16 characters of the ISO time (the date,
 * hours and minutes) and turning the T into an underscore. It puts the roaster model in front when
 * there is one.
 */
#include "roasting/batch_name.h"

#include <algorithm>

namespace quelvane {

std::string default_batch_name(std::string_view roaster_model, std::string_view utc_iso_time)
{
    std::string when(utc_iso_time.substr(0, 16));
    std::ranges::replace(when, 'T', '_');
    return roaster_model.empty() ? when : std::string(roaster_model) + " " + when;
}

}  // namespace quelvane
