/*
 * Runs command plans as chains of asynchronous registry calls and hands their outcomes back on the
 * owner's thread. execute counts a plan in m_undelivered on the owner's side and in
 * Shared::running under the mutex. run_from then issues one write and continues from that call's
 * callback. The last write, or the first failed one, queues the plan's done with its result in
 * Shared::finished. deliver drains that queue, and the destructor waits until running drops to
 * zero.
 */
#include "roasting/registry_device_writer.h"

#include <thread>

namespace quelvane {

RegistryDeviceWriter::RegistryDeviceWriter(const CommandRegistry &commands) : m_commands(commands) {}

RegistryDeviceWriter::~RegistryDeviceWriter()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [this] { return m_shared->running == 0; });
}

void RegistryDeviceWriter::execute(CommandPlan plan, Done done)
{
    ++m_undelivered;
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->running;
    }
    // The plan is shared so that each callback in the chain can still reach it after execute
    // returns.
    run_from(m_commands, m_shared, std::make_shared<CommandPlan>(std::move(plan)), 0, std::move(done));
}

void RegistryDeviceWriter::run_from(const CommandRegistry &commands, std::shared_ptr<Shared> shared,
                                    std::shared_ptr<CommandPlan> plan, std::size_t index, Done done)
{
    // Every end of a chain goes through finish. It queues the outcome and lowers running under the
    // lock, then wakes both the destructor and wait_for_outcome.
    auto finish = [shared](Done finished, Result<void> result) {
        std::lock_guard lock(shared->mutex);
        shared->finished.emplace_back(std::move(finished), std::move(result));
        --shared->running;
        shared->changed.notify_all();
    };
    if (index >= plan->writes.size()) {
        finish(std::move(done), Result<void>());
        return;
    }
    const DeviceWrite &write = plan->writes[index];
    if (write.delay_before.count() > 0)
        std::this_thread::sleep_for(write.delay_before);
    commands.call(write.command, write.arguments(),
                  [&commands, shared, plan, index, done = std::move(done), finish](CallOutcome outcome) mutable {
                      // A failed write ends the plan: later writes are not sent, and the call's
                      // error text becomes a serial error.
                      if (!outcome.ok()) {
                          finish(std::move(done), AppError::serial(outcome.error().text));
                          return;
                      }
                      // Continues with the next write; past the last one, the call reaches finish
                      // with success.
                      run_from(commands, shared, plan, index + 1, std::move(done));
                  });
}

std::size_t RegistryDeviceWriter::deliver()
{
    std::deque<std::pair<Done, Result<void>>> ready;
    {
        std::lock_guard lock(m_shared->mutex);
        // Swapping the queue out keeps the lock released while the done callbacks run. A done can
        // then call execute, which takes the same mutex, without deadlocking.
        ready.swap(m_shared->finished);
    }
    for (auto &[done, result] : ready) {
        --m_undelivered;
        if (done)
            done(std::move(result));
    }
    return ready.size();
}

std::size_t RegistryDeviceWriter::pending() const
{
    return m_undelivered;
}

void RegistryDeviceWriter::wait_for_outcome(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_shared->mutex);
    // Returns at once if an outcome is already queued; otherwise it returns at the timeout even if
    // nothing arrived.
    m_shared->changed.wait_for(lock, timeout, [this] { return !m_shared->finished.empty(); });
}

}  // namespace quelvane
