#pragma once

#include "lib/command_registry.h"
#include "lib/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace quelvane::ui {

class BackendClient;

/// Calls a back-end command but stops waiting after `limit`: the outcome is then the failure
/// "<name> timed out after <seconds>s" (the command itself runs on to its end in the back end).
QCoro::Task<CallOutcome> call_with_timeout(BackendClient &backend, QString name, Json arguments,
                                           std::chrono::milliseconds limit);

/// The failure text of a call that ran out of time.
QString timeout_message(const QString &name, std::chrono::milliseconds limit);

}  // namespace quelvane::ui
