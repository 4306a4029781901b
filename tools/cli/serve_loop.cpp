/*
 * Runs a JSON-lines request loop for a Backend over an input and an output stream. Each line is
 * parsed as an object, and its "command" and "args" go to the back end's command registry. The
 * answer comes back asynchronously as a line carrying the same id, and back-end events are
 * forwarded as lines too. LineWriter serialises output from the reader, the call callbacks and the
 * event subscriber. InFlight counts outstanding calls so the loop cannot return while a callback
 * still refers to writer or in_flight, both of which live on its stack.
 */
#include "serve_loop.h"

#include "backend/backend.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace quelvane::cli {

namespace {

/// Writes whole lines from any thread; a line is never interleaved with another.
class LineWriter
{
public:
    explicit LineWriter(std::ostream &out) : m_out(out) {}

    void write(const Json &line)
    {
        // The text is built outside the lock so only the stream write is serialised. Flushing each
        // line lets the reader at the other end see it at once.
        const auto text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
        std::lock_guard lock(m_mutex);
        m_out << text << '\n';
        m_out.flush();
    }

private:
    std::mutex m_mutex;
    std::ostream &m_out;
};

/// Counts calls in flight so that the end of input can wait for them.
class InFlight
{
public:
    void begin()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void end()
    {
        std::lock_guard lock(m_mutex);
        // Only the step down to zero wakes waiters; each end must follow a matching begin.
        if (--m_count == 0)
            m_idle.notify_all();
    }
    void wait_idle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_count = 0;
};

// A discarded id marks a request that could not be read at all, so its line has no "id". A request
// without an id still gets "id": null.
Json error_line(const Json &id, std::string text)
{
    Json line = Json::object();
    if (!id.is_discarded())
        line["id"] = id;
    line["error"] = std::move(text);
    return line;
}

}  // namespace

void serve_loop(Backend &backend, std::istream &in, std::ostream &out)
{
    LineWriter writer(out);
    InFlight in_flight;

    auto subscription = backend.events().subscribe([&writer](const Event &event) {
        Json line = Json::object();
        line["event"] = event.name;
        line["payload"] = event.payload;
        writer.write(line);
    });

    std::string text;
    while (std::getline(in, text)) {
        // Blank or whitespace-only lines get no answer at all.
        if (text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        // Parsing with exceptions disabled turns bad JSON into a discarded value instead of
        // throwing.
        const Json request = Json::parse(text, nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            writer.write(error_line(Json(Json::value_t::discarded), "malformed request: expected one JSON object per line"));
            continue;
        }
        const Json id = request.contains("id") ? request["id"] : Json(nullptr);
        const auto command = request.find("command");
        if (command == request.end() || !command->is_string()) {
            writer.write(error_line(id, "malformed request: \"command\" must be a string"));
            continue;
        }
        // Missing args and explicit null args both become an empty object; any other args value is
        // passed through unchanged.
        Json args = request.value("args", Json::object());
        if (args.is_null())
            args = Json::object();

        // begin runs before the call so a callback that finishes at once cannot take the count
        // below zero. id is captured by copy because the loop's id goes out of scope.
        in_flight.begin();
        backend.commands().call(command->get<std::string>(), std::move(args), [&writer, &in_flight, id](CallOutcome outcome) {
            Json line = Json::object();
            line["id"] = id;
            if (outcome.ok())
                line["ok"] = std::move(outcome).value();
            else
                line["error"] = outcome.error().text;
            writer.write(line);
            in_flight.end();
        });
    }

    // Waiting here keeps writer and in_flight alive until every callback has returned.
    in_flight.wait_idle();
    // Deliver what the finished calls published before the event lines stop.
    backend.events().flush();
    subscription.release();
}

}  // namespace quelvane::cli
