#pragma once

#include "lib/result.h"
#include "roasting/command_plan.h"

#include <functional>

namespace quelvane {

/// Carries planned writes to the roaster. The scheduler and the trigger engine do not wait for a
/// write: they hand the plan over and learn its outcome from `done`, which an implementation calls
/// exactly once, on the thread that drives the caller (the thread calling `tick`), never from inside
/// `execute` itself being re-entered by another plan.
class DeviceWriter
{
public:
    using Done = std::function<void(Result<void>)>;
    virtual ~DeviceWriter() = default;
    virtual void execute(CommandPlan plan, Done done) = 0;
};

}  // namespace quelvane
