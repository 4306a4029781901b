#pragma once

#include "launch_options.h"

namespace quelvane {
class Backend;
}

namespace quelvane::app {

/// Writes the report of one batch without showing a window, for scripts. Returns the exit status:
/// 0 when written (its path on standard output), 1 when the batch does not exist, the database
/// cannot be read or the file cannot be written (the reason on standard error). The back end must be
/// set up; the display units, chart look and page size come from the stored settings in
/// `storage_dir`.
int run_report(Backend &backend, const ReportRequest &request, const QString &storage_dir);

}  // namespace quelvane::app
