#pragma once

#include "db/session_clock.h"

#include <memory>

namespace quelvane {

class CommandRegistry;
class DbConnection;

/// The commands that keep a roast safe and store it: `session_journal_append` (while recording),
/// `session_save` (the finished batch, in one transaction), and `recovery_list`, `recovery_save` and
/// `recovery_discard` for recordings that never finished.
void register_recording_commands(CommandRegistry &registry, std::shared_ptr<DbConnection> db,
                                 SessionClock clock = [] { return std::chrono::system_clock::now(); });

}  // namespace quelvane
