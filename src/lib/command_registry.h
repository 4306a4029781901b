#pragma once

#include "lib/json.h"
#include "lib/json_decode.h"
#include "lib/json_writer.h"
#include "lib/result.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace quelvane {

class ThreadPool;

/// Why a command call failed, as its caller sees it: an `AppError`'s display text, an argument
/// error, or the answer for a name that is not handled.
struct CommandFailure
{
    std::string text;
};

/// What a command call delivers: the JSON result (`null` for an empty value) or the failure text.
using CallOutcome = Result<Json, CommandFailure>;

/// A result type with `write_json(JsonWriter &, const T &)` can be written as text straight from
/// the value, without building its JSON document first.
template <class T>
concept WritableAsJsonText = requires(JsonWriter &writer, const T &value) { write_json(writer, value); };

/// The named commands of the back end. Names match exactly; every call runs as a task on the worker
/// pool, independently of every other call, and its outcome is handed to the caller's reply.
class CommandRegistry
{
public:
    using Reply = std::function<void(CallOutcome)>;
    /// Decodes the arguments and runs the body; the argument object is the call's JSON object.
    using Handler = std::function<CallOutcome(const Json &arguments)>;
    /// The same, writing the result as text instead of handing back its document.
    using TextHandler = std::function<Result<void, CommandFailure>(const Json &arguments, JsonWriter &out)>;

    explicit CommandRegistry(ThreadPool &workers);

    /// Registers `body` under `name`. `keys` are the JSON keys of the body's arguments, in order;
    /// each is decoded into the matching parameter type before the body runs. The body returns
    /// `Result<T>`: `T` is turned into JSON (`Result<void>` gives `null`).
    ///
    ///     registry.add<QueryRequest>("db_query", {"request"}, [db](QueryRequest request) { … });
    template <class... Args, class Body>
    void add(std::string name, std::array<std::string_view, sizeof...(Args)> keys, Body body);

    /// Makes the named (registered) commands run one at a time, in the order they were called,
    /// whichever worker picks them up: commands that drive one device must reach it in the order
    /// they were issued.
    void run_in_order(std::initializer_list<std::string_view> names);

    /// Stops accepting calls: every later call fails at once with "the back end is shutting down".
    /// Calls already started run on; their pool's shut-down waits for them.
    void close();

    bool contains(std::string_view name) const;
    /// Every registered name, sorted.
    std::vector<std::string> names() const;

    /// Starts the call on the worker pool; `reply` runs on a worker thread once it ends. A name that
    /// is not registered is answered at once, on the calling thread.
    void call(std::string_view name, Json arguments, Reply reply) const;
    /// The same, with the outcome handed back through a future.
    std::future<CallOutcome> call(std::string_view name, Json arguments) const;

    /// Runs the call on the calling thread (the command-line client's one-shot mode and tests).
    CallOutcome call_here(std::string_view name, const Json &arguments) const;
    /// The same, writing the result to `out` as JSON text (nothing is written on failure). The text
    /// is the result's compact JSON; a result that can be written straight from its value is never
    /// built as a document.
    Result<void, CommandFailure> call_here(std::string_view name, const Json &arguments, JsonWriter &out) const;

private:
    /// Calls that must run one after another, in call order.
    struct Lane
    {
        std::mutex mutex;
        std::deque<std::function<void()>> queue;
        bool draining = false;  // a worker is running the queue
    };

    void add_handler(std::string name, Handler handler);
    void add_text_handler(std::string name, TextHandler handler);
    template <class Outcome>
    static Outcome guarded(std::string_view name, const std::function<Outcome()> &run);
    void drain(Lane &lane) const;

    template <class T>
    static T decode_argument(const Json &arguments, std::string_view key, std::string_view command);
    template <class T>
    static CallOutcome to_outcome(Result<T> result);

    ThreadPool &m_workers;
    std::map<std::string, Handler, std::less<>> m_handlers;
    std::map<std::string, TextHandler, std::less<>> m_text_handlers;
    std::map<std::string, std::shared_ptr<Lane>, std::less<>> m_lanes;  // by command name
    std::atomic<bool> m_closed{false};
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

/// Thrown by argument decoding, caught by the registry: the call fails with this text.
struct ArgumentError
{
    std::string text;
};

std::string argument_error_text(std::string_view key, std::string_view command, std::string_view reason);

template <class T>
T CommandRegistry::decode_argument(const Json &arguments, std::string_view key, std::string_view command)
{
    const auto it = arguments.is_object() ? arguments.find(key) : arguments.end();
    if (it == arguments.end()) {
        if constexpr (is_optional<T>)
            return std::nullopt;
        throw ArgumentError{argument_error_text(
            key, command, "command " + std::string(command) + " missing required key " + std::string(key))};
    }
    try {
        return decode<T>(*it);
    } catch (const DecodeError &e) {
        throw ArgumentError{argument_error_text(key, command, e.what())};
    }
}

template <class T>
CallOutcome CommandRegistry::to_outcome(Result<T> result)
{
    if (!result.ok())
        return CommandFailure{result.error().display()};
    if constexpr (std::is_void_v<T>)
        return Json(nullptr);
    else
        return Json(std::move(result).value());
}

template <class... Args, class Body>
void CommandRegistry::add(std::string name, std::array<std::string_view, sizeof...(Args)> keys, Body body)
{
    std::string command = name;
    // Braced initialisation decodes the arguments left to right, so the first bad key is reported.
    auto run = [command, keys, body = std::move(body)](const Json &arguments) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::tuple<Args...> decoded{decode_argument<Args>(arguments, keys[I], command)...};
            return std::apply(body, std::move(decoded));
        }(std::index_sequence_for<Args...>{});
    };
    using Value = typename std::invoke_result_t<decltype(run) &, const Json &>::value_type;
    if constexpr (WritableAsJsonText<Value>) {
        add_text_handler(command, [run](const Json &arguments, JsonWriter &out) -> Result<void, CommandFailure> {
            auto result = run(arguments);
            if (!result.ok())
                return CommandFailure{result.error().display()};
            write_json(out, result.value());
            return {};
        });
    } else {
        m_text_handlers.erase(command);
    }
    add_handler(std::move(name), [run = std::move(run)](const Json &arguments) -> CallOutcome {
        return to_outcome(run(arguments));
    });
}

}  // namespace quelvane
