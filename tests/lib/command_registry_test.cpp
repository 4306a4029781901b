/*
 * Tests CommandRegistry, which runs named commands with JSON arguments on a ThreadPool and hands
 * back futures of CallOutcome. Each command is registered with its argument names; every argument
 * is decoded from the JSON object by its key through Decoder specialisations such as the one for
 * Point, and a result comes back as JSON, null for Result<void>. The tests cover error texts,
 * exact name matching, failures and exceptions kept to their own call, concurrency, serial lanes
 * set by run_in_order, refusal after close, and call_here writing result text into a JsonWriter.
 * ThreadPool shutdown and worker thread naming get a test of their own.
 */
#include "lib/command_registry.h"
#include "lib/thread_pool.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <thread>
#include <stdexcept>

namespace quelvane {

// Argument type that the registry decodes through the Decoder<Point> specialisation below.
struct Point
{
    int x = 0;
    int y = 0;
};

/// A result that can be written as text straight from its value.
struct Polyline
{
    std::vector<int> xs;
};

// Counts write_json calls so the call_here test can tell a result written straight from its value
// from one written through its Json document; each case resets it.
int polyline_text_writes = 0;

// Must give the same text as write_json, because the call_here test compares the written text with
// the dump of the Json result.
void to_json(Json &json, const Polyline &line)
{
    json = Json{{"xs", line.xs}, {"label", "a \"line\""}};
}

// Writes the same members in the same order as to_json; the quoted label makes the writer escape a
// string.
void write_json(JsonWriter &out, const Polyline &line)
{
    ++polyline_text_writes;
    out.begin_object();
    out.key("xs");
    out.begin_array();
    for (const int x : line.xs)
        out.value(x);
    out.end_array();
    out.member("label", "a \"line\"");
    out.end_object();
}

template <>
struct Decoder<Point>
{
    // expect_object supplies the "expected struct Point" wording and field<int> the "missing
    // field" and "invalid type" texts that the argument error test checks.
    static Point decode(const Json &value)
    {
        expect_object(value, "struct Point");
        return {field<int>(value, "x"), field<int>(value, "y")};
    }
};

namespace {

class CommandRegistryTest : public ::testing::Test
{
protected:
    // Registers five commands: a struct argument, two arguments of which one is a u8, no
    // arguments, a returned failure and a thrown exception.
    CommandRegistryTest()
    {
        registry.add<Point>("add_point", {"point"}, [](Point p) -> Result<int> { return p.x + p.y; });
        registry.add<std::uint8_t, std::string>("repeat", {"count", "text"},
                                                [](std::uint8_t count, std::string text) -> Result<std::string> {
                                                    std::string out;
                                                    for (int i = 0; i < count; ++i)
                                                        out += text;
                                                    return out;
                                                });
        registry.add<>("nothing", {}, []() -> Result<void> { return {}; });
        registry.add<std::string>("fail", {"message"}, [](std::string message) -> Result<void> {
            return AppError::database(message);
        });
        registry.add<>("throw", {}, []() -> Result<void> { throw std::runtime_error("boom"); });
    }

    // Blocks on the future, so each use waits until the command has finished on a worker.
    CallOutcome call(std::string_view name, Json args) { return registry.call(name, std::move(args)).get(); }

    // Declared before registry because members are built in declaration order and the registry is
    // constructed from the pool.
    ThreadPool workers{"test-workers", 16};
    CommandRegistry registry{workers};
};

TEST_F(CommandRegistryTest, DeliversResultsAsJsonAndEmptyAsNull)
{
    // The point {2, 3} decodes and returns 2 + 3 = 5, delivered as a JSON number.
    EXPECT_EQ(call("add_point", {{"point", {{"x", 2}, {"y", 3}}}}).value(), Json(5));
    // The extra "ignored" key is passed over rather than rejected.
    EXPECT_EQ(call("repeat", {{"count", 2}, {"text", "ab"}, {"ignored", true}}).value(), Json("abab"));
    EXPECT_TRUE(call("nothing", Json::object()).value().is_null());
}

TEST_F(CommandRegistryTest, ArgumentErrorsNameTheKeyAndTheCommand)
{
    struct Case
    {
        const char *name;
        Json args;
        std::string text;
    };
    // Every message names the key and the command, then the decoder's own text: a missing key, a
    // missing struct field, a string where i32 is wanted, 300 beyond u8's 255, and null for a
    // struct.
    const Case cases[] = {
        {"add_point", Json::object(),
         "invalid args `point` for command `add_point`: command add_point missing required key point"},
        {"add_point", {{"point", {{"x", 1}}}}, "invalid args `point` for command `add_point`: missing field `y`"},
        {"add_point", {{"point", {{"x", "1"}, {"y", 2}}}},
         R"(invalid args `point` for command `add_point`: invalid type: string "1", expected i32)"},
        {"repeat", {{"count", 300}, {"text", "a"}},
         "invalid args `count` for command `repeat`: invalid value: integer `300`, expected u8"},
        {"repeat", {{"count", 1}},
         "invalid args `text` for command `repeat`: command repeat missing required key text"},
        {"add_point", {{"point", nullptr}},
         "invalid args `point` for command `add_point`: invalid type: null, expected struct Point"},
    };
    for (const auto &c : cases) {
        const auto outcome = call(c.name, c.args);
        ASSERT_FALSE(outcome.ok()) << c.args;
        EXPECT_EQ(outcome.error().text, c.text);
    }
}

TEST_F(CommandRegistryTest, NamesMatchExactlyAndCaseSensitively)
{
    // Upper case, a truncated name, a trailing space and the empty name all miss, so names are
    // neither trimmed nor case-folded.
    for (const char *name : {"ADD_POINT", "add_poin", "add_point ", ""}) {
        const auto outcome = call(name, Json::object());
        ASSERT_FALSE(outcome.ok());
        EXPECT_NE(outcome.error().text.find("not handled"), std::string::npos);
    }
    EXPECT_TRUE(registry.contains("add_point"));
    EXPECT_FALSE(registry.contains("Add_Point"));
}

TEST_F(CommandRegistryTest, FailuresAndThrowsEndOnlyTheirOwnCall)
{
    const auto failed = call("fail", {{"message", R"(Execute failed: "x")"}});
    EXPECT_EQ(failed.error().text, R"(Database error: Execute failed: "x")");

    // A thrown std::runtime_error becomes a failed outcome carrying its what() text, and the next
    // call still succeeds.
    const auto thrown = call("throw", Json::object());
    ASSERT_FALSE(thrown.ok());
    EXPECT_NE(thrown.error().text.find("boom"), std::string::npos);

    EXPECT_EQ(call("add_point", {{"point", {{"x", 1}, {"y", 1}}}}).value(), Json(2));
}

TEST_F(CommandRegistryTest, CallsRunConcurrently)
{
    // Eight calls that each wait for all the others can only finish if they run side by side.
    constexpr int calls = 8;
    // The barrier needs all eight parties, so the test hangs rather than passes unless eight calls
    // run at once; the fixture's pool has 16 threads.
    std::barrier meeting(calls);
    registry.add<>("meet", {}, [&meeting]() -> Result<void> {
        meeting.arrive_and_wait();
        return {};
    });
    std::vector<std::future<CallOutcome>> pending;
    for (int i = 0; i < calls; ++i)
        pending.push_back(registry.call("meet", Json::object()));
    for (auto &f : pending)
        EXPECT_TRUE(f.get().ok());
}

TEST_F(CommandRegistryTest, ManyCallsAllComplete)
{
    std::vector<std::future<CallOutcome>> pending;
    // 2000 calls far outnumber the 16 workers, so most wait in the queue; each future must still
    // carry its own result, x + 1.
    for (int i = 0; i < 2000; ++i)
        pending.push_back(registry.call("add_point", {{"point", {{"x", i}, {"y", 1}}}}));
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(pending[static_cast<std::size_t>(i)].get().value(), Json(i + 1));
}

TEST_F(CommandRegistryTest, CommandsOfOneLaneRunOneAtATimeInCallOrder)
{
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // Shared by both commands: running counts callers inside, any entry that finds it nonzero
    // marks an overlap, and the yield widens the window a second call could use.
    auto record = [&](int tag) -> Result<void> {
        if (running.fetch_add(1) != 0)
            overlapped = true;
        std::this_thread::yield();
        {
            std::lock_guard lock(mutex);
            order.push_back(tag);
        }
        running.fetch_sub(1);
        return {};
    };
    registry.add<int>("set_a", {"tag"}, record);
    registry.add<int>("set_b", {"tag"}, record);
    // Puts set_a and set_b in one lane, so calls alternating between the two names must run one at
    // a time in the order they were made.
    registry.run_in_order({"set_a", "set_b"});

    std::vector<std::future<CallOutcome>> pending;
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i) {
        pending.push_back(registry.call(i % 2 == 0 ? "set_a" : "set_b", {{"tag", i}}));
        expected.push_back(i);
    }
    for (auto &f : pending)
        EXPECT_TRUE(f.get().ok());
    // Order equal to 0 to 199 means the lane kept submission order across both command names.
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped.load());
    // Commands outside the lane still run beside it.
    EXPECT_EQ(call("add_point", {{"point", {{"x", 1}, {"y", 2}}}}).value(), Json(3));
}

TEST_F(CommandRegistryTest, AClosedRegistryRefusesNewCallsAndFinishesStartedOnes)
{
    // The wait command blocks on this shared future, so it is still running when close is called.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    registry.add<>("wait", {}, [released]() -> Result<int> {
        released.wait();
        return 7;
    });
    auto started = registry.call("wait", Json::object());
    // After close a new call fails at once with a fixed text, while the call already started
    // completes once it is released and returns 7.
    registry.close();
    EXPECT_EQ(call("add_point", {{"point", {{"x", 1}, {"y", 2}}}}).error().text, "the back end is shutting down");
    release.set_value();
    EXPECT_EQ(started.get().value(), Json(7));
}

TEST_F(CommandRegistryTest, WritesResultsAsTheTextOfTheirJson)
{
    // Polyline has write_json, so its result can be written straight from the value; a negative n
    // returns an import failure instead.
    registry.add<int>("line", {"n"}, [](int n) -> Result<Polyline> {
        if (n < 0)
            return AppError::import("negative");
        return Polyline{std::vector<int>(static_cast<std::size_t>(n), 7)};
    });
    // A writable result is written from its value; any other through its document; a failure
    // writes nothing.
    const struct
    {
        const char *name;
        Json arguments;
        std::string text;
        std::string error;
        int text_writes;
    } cases[] = {
        {"line", {{"n", 2}}, R"({"xs":[7,7],"label":"a \"line\""})", "", 1},
        {"repeat", {{"count", 2}, {"text", "ab"}}, R"("abab")", "", 0},
        {"nothing", Json::object(), "null", "", 0},
        {"line", {{"n", -1}}, "", "Import error: negative", 0},
        {"line", {{"m", 1}}, "", "invalid args `n` for command `line`: command line missing required key n", 0},
        {"throw", Json::object(), "", "command `throw` failed: boom", 0},
        {"missing", Json::object(), "", "command `missing` is not handled by the back end", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + c.arguments.dump());
        // Reset per case so text_writes counts only the call below: 1 for the Polyline result, 0
        // for results written through their Json.
        polyline_text_writes = 0;
        JsonWriter out;
        // call_here writes the result text into out and returns the outcome; on any failure out
        // stays empty, as the expected texts show.
        const auto outcome = registry.call_here(c.name, c.arguments, out);
        EXPECT_EQ(out.text(), c.text);
        EXPECT_EQ(outcome.ok() ? "" : outcome.error().text, c.error);
        EXPECT_EQ(polyline_text_writes, c.text_writes);
        if (outcome.ok()) {
            // The written text must equal the dump of the Json result that the overload without a
            // writer returns.
            EXPECT_EQ(out.text(), registry.call_here(c.name, c.arguments).value().dump());
        }
    }
}

TEST(ThreadPool, ShutdownRunsWhatIsQueuedThenRefusesWork)
{
    // A single thread means the second task cannot start until the first is released, so shutdown
    // is reached with work still queued.
    ThreadPool pool("test-workers", 1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::string name;
    auto first = pool.submit([released, &name] {
        released.wait();
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        return 1;
    });
    auto queued = pool.submit([] { return 2; });  // waits for the only thread
    // Shutdown is called on another thread so that this one can release the first task while
    // shutdown waits.
    std::thread stopping([&] { pool.shutdown(); });
    release.set_value();
    stopping.join();
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(queued.get(), 2);
    // The worker thread name is the pool name with a qv- prefix; the buffer is 16 bytes, the
    // length limit of Linux thread names including the terminator.
    EXPECT_EQ(name, "qv-test-workers");  // visible in top -H and debuggers
    auto refused = pool.submit([] { return 3; });
    // A task submitted after shutdown never runs; its future's get throws std::future_error.
    EXPECT_THROW(refused.get(), std::future_error);
}

}  // namespace
}  // namespace quelvane
