#pragma once

#include <QString>

namespace quelvane::ui {

/// A host as typed, trimmed and without a leading "http://" or "https://" and trailing slashes.
QString clean_host(const QString &typed);

/// Blank, a dotted IPv4 address with every group 0 to 255, or a DNS host name (labels of letters,
/// digits and hyphens, not starting or ending with a hyphen, separated by single dots).
bool is_valid_host(const QString &host);

}  // namespace quelvane::ui
