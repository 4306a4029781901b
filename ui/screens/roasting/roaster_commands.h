#pragma once

#include "roasting/command_map.h"
#include "roasting/command_plan.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class BackendClient;
class Translator;

/// Runs the writes of a plan through the back end one after another, waiting for each (and for a
/// pulse's length between its two writes). The first failure ends it and is its outcome.
QCoro::Task<Result<void, QString>> run_command_plan(BackendClient *backend, CommandPlan plan);

/// Executes command `id` of `map` with `value` and waits for it: the manual controls' write.
QCoro::Task<Result<void, QString>> execute_command(BackendClient *backend, CommandMap map, std::string id, double value);

/// A command's display name: the text after "custom:", its "command" translation, else the part of
/// its key after the last ".".
QString command_display_label(const Translator &translator, const RoasterCommand &command);

}  // namespace quelvane::ui
