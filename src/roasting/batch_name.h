#pragma once

#include <string>
#include <string_view>

namespace quelvane {

/// The name a batch gets when nobody names it: the roaster's model, a blank, and the UTC date and
/// time to the minute ("R-1 2025-03-01_09:41"); only the date and time when no model is known.
/// `utc_iso_time` is an ISO-8601 UTC time such as "2025-03-01T09:41:07.120Z".
std::string default_batch_name(std::string_view roaster_model, std::string_view utc_iso_time);

}  // namespace quelvane
