/*
 * Maps command names to handlers, runs calls on a thread pool and reports each outcome through a
 * reply callback or a future. call checks the closed flag and the name, then posts the call to the
 * workers. A name placed on a lane by run_in_order instead queues there and runs one call at a
 * time, in arrival order, through drain. call_here runs a handler on the current thread inside
 * guarded, which turns a thrown exception into a CommandFailure. call reads the handler and lane
 * maps without a lock, so registration has to finish before calls begin.
 */
#include "lib/command_registry.h"

#include "lib/thread_pool.h"

#include <exception>

namespace quelvane {

namespace {

CallOutcome not_handled(std::string_view name)
{
    return CommandFailure{"command `" + std::string(name) + "` is not handled by the back end"};
}

}  // namespace

// For example, key "id", command "get_item" and reason "expected a number" give "invalid args `id`
// for command `get_item`: expected a number".
std::string argument_error_text(std::string_view key, std::string_view command, std::string_view reason)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

CommandRegistry::CommandRegistry(ThreadPool &workers) : m_workers(workers) {}

void CommandRegistry::add_handler(std::string name, Handler handler)
{
    // Registering a name again replaces its earlier handler.
    m_handlers.insert_or_assign(std::move(name), std::move(handler));
}

void CommandRegistry::add_text_handler(std::string name, TextHandler handler)
{
    // contains, names and the asynchronous call look only at m_handlers, so a name registered only
    // here can be reached just through the writer overload of call_here.
    m_text_handlers.insert_or_assign(std::move(name), std::move(handler));
}

void CommandRegistry::run_in_order(std::initializer_list<std::string_view> names)
{
    // All the listed names share one lane, so their calls wait for one another; a name listed
    // again later moves to the newer lane.
    auto lane = std::make_shared<Lane>();
    for (const auto name : names)
        m_lanes.insert_or_assign(std::string(name), lane);
}

void CommandRegistry::close()
{
    // Closing refuses new calls only; tasks already posted or queued on a lane still run.
    m_closed.store(true);
}

bool CommandRegistry::contains(std::string_view name) const
{
    return m_handlers.find(name) != m_handlers.end();
}

std::vector<std::string> CommandRegistry::names() const
{
    std::vector<std::string> out;
    out.reserve(m_handlers.size());
    for (const auto &[name, _] : m_handlers)
        out.push_back(name);
    return out;
}

template <class Outcome>
Outcome CommandRegistry::guarded(std::string_view name, const std::function<Outcome()> &run)
{
    // A body that throws ends its own call with an error, never the process.
    try {
        return run();
    } catch (const ArgumentError &e) {
        // An ArgumentError's text passes through as it is, without the "command … failed" prefix.
        return CommandFailure{e.text};
    } catch (const std::exception &e) {
        return CommandFailure{"command `" + std::string(name) + "` failed: " + e.what()};
    } catch (...) {
        return CommandFailure{"command `" + std::string(name) + "` failed"};
    }
}

CallOutcome CommandRegistry::call_here(std::string_view name, const Json &arguments) const
{
    const auto it = m_handlers.find(name);
    if (it == m_handlers.end())
        return not_handled(name);
    // Capturing by reference is fine because guarded runs the lambda before call_here returns.
    return guarded<CallOutcome>(name, [&] { return it->second(arguments); });
}

Result<void, CommandFailure> CommandRegistry::call_here(std::string_view name, const Json &arguments,
                                                        JsonWriter &out) const
{
    // A text handler, when present, writes its own output and takes precedence over a JSON handler
    // of the same name.
    if (const auto it = m_text_handlers.find(name); it != m_text_handlers.end())
        return guarded<Result<void, CommandFailure>>(name, [&] { return it->second(arguments, out); });
    auto outcome = call_here(name, arguments);
    if (!outcome.ok())
        return std::move(outcome).error();
    // With no text handler, the JSON handler's result is written as one value.
    out.value(outcome.value());
    return {};
}

void CommandRegistry::call(std::string_view name, Json arguments, Reply reply) const
{
    // Refused calls reply at once on the caller's thread; accepted ones reply later on a worker.
    if (m_closed.load()) {
        reply(CommandFailure{"the back end is shutting down"});
        return;
    }
    if (!contains(name)) {
        reply(not_handled(name));
        return;
    }
    // The task owns copies of the name and arguments because it runs after call returns; it also
    // captures this, so the registry must outlive every posted task.
    std::function<void()> task = [this, name = std::string(name), arguments = std::move(arguments),
                                  reply = std::move(reply)] { reply(call_here(name, arguments)); };
    const auto lane_it = m_lanes.find(name);
    if (lane_it == m_lanes.end()) {
        m_workers.post(std::move(task));
        return;
    }
    // Queued here, on the caller's thread, so the order of the calls is the order they were made.
    auto lane = lane_it->second;
    {
        std::lock_guard lock(lane->mutex);
        lane->queue.push_back(std::move(task));
        // While draining is true, a drain task already working through this queue will reach the
        // new task. Only the call that sets the flag posts a drain, so a lane never has two.
        if (lane->draining)
            return;
        lane->draining = true;
    }
    m_workers.post([this, lane] { drain(*lane); });
}

void CommandRegistry::drain(Lane &lane) const
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(lane.mutex);
            if (lane.queue.empty()) {
                // The flag is cleared under the same lock as the emptiness check, so a call that
                // queues just after sees false and posts a fresh drain, and no task is stranded.
                lane.draining = false;
                return;
            }
            task = std::move(lane.queue.front());
            lane.queue.pop_front();
        }
        // The body's own failures end in its reply; only a throwing reply lands here, and it must
        // not leave the lane marked busy for ever.
        try {
            task();
        } catch (...) {
        }
    }
}

std::future<CallOutcome> CommandRegistry::call(std::string_view name, Json arguments) const
{
    // The promise sits behind a shared pointer so it stays alive in the reply, whichever thread
    // runs it, after this returns.
    auto promise = std::make_shared<std::promise<CallOutcome>>();
    auto future = promise->get_future();
    // The future becomes ready when the reply runs: at once for a closed registry or an unknown
    // name, otherwise once a worker finishes the handler.
    call(name, std::move(arguments), [promise](CallOutcome outcome) { promise->set_value(std::move(outcome)); });
    return future;
}

}  // namespace quelvane
