#pragma once

#include "cli_options.h"

#include "backend/backend.h"

#include <atomic>
#include <iosfwd>

namespace quelvane::cli {

/// Exit statuses of `quelvane-cli roast`.
enum RoastExit : int {
    roast_saved = 0,
    roast_save_failed = 1,
    roast_usage_error = 2,
    roast_not_found = 3,
    roast_unreachable = 4,
};

/// Makes SIGINT and SIGTERM set `stop` instead of ending the process, so a roast stopped that way
/// is still saved.
void stop_on_signals(std::atomic<bool> &stop);

/// Records one roast from the stored roaster `options.roaster_id` on a back end that is set up, plays
/// the profile, saves the batch and prints its summary on `out`; progress and errors go to `err`. Ends
/// when the stop rule of the options holds or `stop` becomes true. Returns a `RoastExit`.
int run_headless_roast(Backend &backend, const CliOptions &options, const std::atomic<bool> &stop, std::ostream &out,
                       std::ostream &err);

}  // namespace quelvane::cli
