#pragma once

#include "lib/json.h"
#include "lib/result.h"

#include <string>
#include <string_view>

namespace quelvane::settings_json {

// Field-by-field merging of a stored settings object over current values: an absent member keeps the
// current value, a member of the wrong type is an error naming it. Unknown members are ignored (the
// stored records carry settings this code does not read).

Result<void, std::string> merge_number(const Json &object, std::string_view key, double &field);
Result<void, std::string> merge_integer(const Json &object, std::string_view key, int &field);
Result<void, std::string> merge_bool(const Json &object, std::string_view key, bool &field);
Result<void, std::string> merge_string(const Json &object, std::string_view key, std::string &field);

}  // namespace quelvane::settings_json
