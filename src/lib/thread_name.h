#pragma once

#include <string_view>

namespace quelvane {

/// Names the calling thread as `top -H` and debuggers show it. The system keeps at most 15
/// characters; a longer name is cut.
void set_current_thread_name(std::string_view name);

}  // namespace quelvane
