#pragma once

#include "lib/command_registry.h"
#include "lib/result.h"
#include "logs/artisan_log_builder.h"
#include "roasting/roast_state.h"
#include "roasting/roaster_connection.h"
#include "roasting/stored_general_settings.h"

#include <filesystem>
#include <string>

namespace quelvane::cli {

/// Writes the Artisan log of a saved batch into the export directory of `settings`, as automatic
/// export does after a save: the recorded points and control changes, the events as stored (with the
/// drop added at the last point when none was marked), the roaster and the weight unit. A file of the
/// same name is kept; the new log goes beside it. The path written, or the failure's text.
Result<std::filesystem::path, std::string> export_batch_log(const CommandRegistry &commands, const AutoExportSettings &settings,
                                                  const RoastState &state, const Json &saved_batch,
                                                  const ArtisanLogBatch &batch, const RoasterConnection &roaster);

}  // namespace quelvane::cli
