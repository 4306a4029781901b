#pragma once

#include "lib/command_registry.h"
#include "roasting/device_writer.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace quelvane {

/// Sends planned writes through the back end's write commands without blocking the caller. The
/// writes of one plan go one after another (a pulse waits its length on a worker thread between its
/// two writes); the outcome of each plan is queued and handed to its `done` by `deliver`, which the
/// owner calls on the thread that ticks the scheduler and the trigger engine.
class RegistryDeviceWriter final : public DeviceWriter
{
public:
    explicit RegistryDeviceWriter(const CommandRegistry &commands);
    /// Waits for the plans still running; their outcomes are dropped.
    ~RegistryDeviceWriter() override;

    void execute(CommandPlan plan, Done done) override;
    /// Runs the `done` of every plan that finished since the last call; returns how many ran.
    std::size_t deliver();
    /// Plans handed over whose outcome has not been delivered yet.
    std::size_t pending() const;
    /// Blocks until a finished plan is waiting for `deliver` or `timeout` passed.
    void wait_for_outcome(std::chrono::milliseconds timeout);

private:
    struct Shared
    {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::pair<Done, Result<void>>> finished;
        std::size_t running = 0;
    };

    static void run_from(const CommandRegistry &commands, std::shared_ptr<Shared> shared,
                         std::shared_ptr<CommandPlan> plan, std::size_t index, Done done);

    const CommandRegistry &m_commands;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::size_t m_undelivered = 0;
};

}  // namespace quelvane
