#pragma once

#include "roasting/device_writer.h"

#include <deque>
#include <utility>
#include <vector>

namespace quelvane::test {

/// Records every plan; finishes each at once with success unless told to fail, or holds them until
/// `finish_next` when `hold` is set.
class FakeDeviceWriter final : public DeviceWriter
{
public:
    void execute(CommandPlan plan, Done done) override
    {
        plans.push_back(plan);
        if (hold) {
            held.emplace_back(std::move(plan), std::move(done));
            return;
        }
        if (fail)
            done(AppError::serial("write refused"));
        else
            done(Result<void>());
    }

    void finish_next(bool ok = true)
    {
        auto [plan, done] = std::move(held.front());
        held.pop_front();
        if (ok)
            done(Result<void>());
        else
            done(AppError::serial("write refused"));
    }

    /// The first write's value of every plan so far, as written to the PLC.
    std::vector<Json> values() const
    {
        std::vector<Json> out;
        for (const auto &plan : plans)
            out.push_back(plan.writes.empty() ? Json() : plan.writes.front().request["value"]);
        return out;
    }

    bool fail = false;
    bool hold = false;
    std::vector<CommandPlan> plans;
    std::deque<std::pair<CommandPlan, Done>> held;
};

}  // namespace quelvane::test
