/*
 * Records one roast from the command line by driving the roasting core against a live roaster
 * through the back end's commands. The back end's event callback pushes samples and status changes
 * into a locked queue, and the caller's thread drains that queue in HeadlessRoast's loop. The same
 * loop also delivers device-write outcomes, keeps one journal append in flight and reconnects
 * after a loss. run fixes the order: load the roaster, optional profile and settings, connect,
 * play the profile, start the session, record until a signal or the stop rule, settle writes and
 * the journal, then save, optionally export, and print a one-line JSON summary. Each failing step
 * maps to a RoastExit status.
 */
#include "headless_roast.h"

#include "roast_export.h"
#include "roast_setup.h"

#include "db/session_clock.h"
#include "roasting/batch_name.h"
#include "roasting/gauge_readout.h"
#include "roasting/registry_device_writer.h"
#include "roasting/roast_loop.h"
#include "roasting/session_requests.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <ostream>

namespace quelvane::cli {

namespace {

using namespace std::chrono_literals;

// Set by stop_on_signals before the handlers are installed, so the handler never finds it null
// once it can run.
std::atomic<bool> *g_stop = nullptr;

// Signal handler: it only does an atomic store, and record checks the flag on every pass of its
// loop.
void request_stop(int)
{
    if (g_stop)
        g_stop->store(true);
}

constexpr auto connect_timeout = 15s;  // as long as the application gives a connection attempt
// Delay before each reconnect attempt, counted from a loss or from a failed attempt.
constexpr auto reconnect_interval = 2s;
// Bounds settle_writes and each settle_journal wait; whatever is still open after it is left
// behind.
constexpr auto settle_timeout = 10s;   // for writes and the journal still under way at the end

/// What the back end's delivery thread hands to the roast's thread.
class LiveFeed
{
public:
    // One queued delivery: a sample when `sample` is set, otherwise a status with an optional
    // message.
    struct Item
    {
        std::optional<RoastDataEvent> sample;
        std::string status;  // "roasting:status" value when not a sample
        std::string message;
    };

    // Called on the back end's delivery thread; it notifies after the lock is released so the
    // woken reader need not wait for it.
    void push(Item item)
    {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(item));
        }
        m_changed.notify_one();
    }

    /// Everything that arrived, waiting up to `timeout` for the first.
    std::deque<Item> take(std::chrono::milliseconds timeout)
    {
        // Returns an empty deque when nothing came within `timeout`; with 0ms it only drains what
        // is already queued. Swapping the whole deque out holds the lock for one move instead of
        // once per item.
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [this] { return !m_items.empty(); });
        return std::exchange(m_items, {});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items;
};

// Rounds the magnitude and prints signed mm:ss: 125.4 gives "02:05", -5.6 gives "-00:06". Minutes
// are not capped, so 6000 gives "100:00".
std::string clock_text(double seconds)
{
    const long whole = std::lround(std::fabs(seconds));
    char text[24];
    std::snprintf(text, sizeof text, "%s%02ld:%02ld", seconds < 0 ? "-" : "", whole / 60, whole % 60);
    return text;
}

// One decimal place, e.g. 195.04 prints as "195.0".
std::string reading(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A progress line with the event's label, its mm:ss time and both temperatures, ending in
// "(detected)" when the event was found automatically rather than marked.
std::string event_line(const RoastEvent &event)
{
    return "[roast] " + std::string(event_type_info(event.type).label) + " at " + clock_text(event.time) + "  BT "
           + reading(event.bt) + "  ET " + reading(event.et) + (event.automatic ? "  (detected)" : "");
}

// False for a future that was never started or whose result was already taken, so callers can poll
// without blocking or throwing.
bool ready(const std::future<CallOutcome> &call)
{
    return call.valid() && call.wait_for(0s) == std::future_status::ready;
}

/// The figures of the saved batch a script needs, in a fixed order.
Json summary(const Json &saved)
{
    // Keys missing from the saved batch come out as "", 0, [] or 0, and the three timing figures
    // become null, so a script always finds every key.
    Json out = Json::object();
    out["batchId"] = saved.value("sessionId", "");
    out["points"] = saved.value("points", 0);
    out["events"] = saved.value("events", Json::array());
    out["controlEvents"] = saved.value("controlEvents", 0);
    for (const char *key : {"roastingTime", "developmentTime", "developmentRatio"})
        out[key] = saved.contains(key) ? saved[key] : Json(nullptr);
    return out;
}

// Holds the loop, writer, feed and connection state of one roast; everything but the subscription
// callback runs on the thread that calls run.
class HeadlessRoast
{
public:
    // Members are built in declaration order, so m_clock and m_writer exist before m_loop, which
    // is given both. The loop's hooks print notices, notifications and added events on `err`.
    HeadlessRoast(Backend &backend, const CliOptions &options, const std::atomic<bool> &stop, std::ostream &err)
        : m_backend(backend),
          m_commands(backend.commands()),
          m_options(options),
          m_stop(stop),
          m_err(err),
          m_writer(m_commands),
          m_loop(m_writer, m_clock,
                 RoastLoop::Hooks{.diagnostics = nullptr,
                                  .notice = [this](std::string_view message) { m_err << "[roast] " << message << '\n'; },
                                  .notify =
                                      [this](double seconds) {
                                          m_err << "[roast] notification (" << reading(seconds) << " s)\n";
                                      },
                                  .event_added = [this](const RoastEvent &event) { m_err << event_line(event) << '\n'; }})
    {
    }

    // Each step returns roast_saved (0) to go on, or the exit status to stop with. A failed start
    // disconnects first because the connection is already open; once recording has begun, a save
    // is always attempted.
    int run(std::ostream &out)
    {
        if (int failed = set_up(); failed != roast_saved)
            return failed;
        if (int failed = connect(); failed != roast_saved)
            return failed;
        if (m_profile) {
            m_loop.load_profile(m_profile->schedule, m_profile->triggers);
            // Waits up to settle_timeout for the device writes queued so far, such as any the
            // loaded profile started, before the session begins.
            settle_writes();
        }
        if (int failed = start(); failed != roast_saved) {
            disconnect();
            return failed;
        }
        record();
        finish_recording();
        return save(out);
    }

private:
    // Loads the roaster, the optional profile and the general settings, then hands them to the
    // loop. Settings that could not be read are reported as problems but do not stop the roast.
    int set_up()
    {
        auto roaster = load_roaster(m_commands, m_options.roaster_id);
        if (!roaster.ok())
            return setup_failed(roaster.error());
        m_roaster = roaster.value();
        if (m_options.profile_id) {
            auto profile = load_profile(m_commands, *m_options.profile_id);
            if (!profile.ok())
                return setup_failed(profile.error());
            m_profile = profile.value();
        }
        auto settings = load_general_settings(m_commands);
        if (!settings.ok())
            return setup_failed(settings.error());
        m_settings = settings.value();
        for (const auto &problem : m_settings.problems)
            m_err << "[roast] stored settings left at their defaults: " << problem << '\n';

        m_loop.set_settings(m_settings.roasting, m_settings.events);
        m_loop.set_roaster(m_roaster.maps, m_roaster.control_command_map);
        // Either limit may be unset; record checks stop_due on every pass.
        m_loop.set_stop_rule(RoastStopRule{.after_drop = m_options.stop_at_drop, .after = m_options.stop_after});
        return roast_saved;
    }

    // A missing roaster or profile exits with roast_not_found (3); every other set-up failure
    // exits with roast_save_failed (1).
    int setup_failed(const SetupFailure &failure)
    {
        m_err << "quelvane-cli: " << failure.message << '\n';
        return failure.kind == SetupFailure::Kind::not_found ? roast_not_found : roast_save_failed;
    }

    int connect()
    {
        // Subscribes before the connect call, so samples and statuses sent while connecting are
        // queued rather than lost. The callback only pushes onto m_feed, and a sample payload that
        // does not parse is dropped.
        m_subscription = m_backend.events().subscribe([this](const Event &event) {
            if (event.name == roasting_data_event) {
                if (auto sample = roast_data_event_from_json(event.payload))
                    m_feed.push({std::move(sample), "", ""});
            } else if (event.name == roasting_status_event) {
                m_feed.push({std::nullopt, event.payload.value("status", ""), event.payload.value("message", "")});
            }
        });
        m_err << "[roast] connecting to " << m_roaster.name << " (" << m_roaster.protocol << ", "
              << m_roaster.connect_request.value("ipAddress", "") << ")\n";
        auto call = connect_call();
        // The message below states 15s to match connect_timeout; both must change together.
        if (call.wait_for(connect_timeout) != std::future_status::ready) {
            m_err << "quelvane-cli: cannot reach the roaster: serial_connect timed out after 15s\n";
            return roast_unreachable;
        }
        if (auto outcome = call.get(); !outcome.ok()) {
            m_err << "quelvane-cli: cannot reach the roaster: " << outcome.error().text << '\n';
            return roast_unreachable;
        }
        m_connected = true;
        return roast_saved;
    }

    std::future<CallOutcome> connect_call() const
    {
        return m_commands.call("serial_connect", Json{{"request", m_roaster.connect_request}});
    }

    // Blocks until the back end answers serial_disconnect and ignores its outcome, then releases
    // the subscription.
    void disconnect()
    {
        (void)m_commands.call("serial_disconnect", Json::object()).get();
        m_subscription.release();
    }

    // Opens the back end session for the roaster and optional profile, adding the charge weight
    // when given; a failure exits with roast_save_failed.
    int start()
    {
        const std::optional<LoadedProfile> profile = m_profile ? std::optional(m_profile->profile) : std::nullopt;
        Json request = session_start_request(profile, ActiveRoaster{m_roaster.id, m_roaster.name}, std::nullopt);
        if (m_options.charge_weight)
            request["chargeWeight"] = *m_options.charge_weight;
        auto started = m_commands.call("session_start", Json{{"request", request}}).get();
        if (!started.ok()) {
            m_err << "quelvane-cli: session_start failed: " << started.error().text << '\n';
            return roast_save_failed;
        }
        // Kept for the log batch that the export builds after the save.
        m_start_time = started.value().value("startTime", "");
        // Samples that came during the set-up only update the latest reading; the roast starts now.
        for (auto &item : m_feed.take(0ms))
            handle(item);
        (void)m_loop.start_recording(started.value().value("sessionId", ""));
        m_err << "[roast] recording " << *m_loop.state().session_id() << '\n';
        return roast_saved;
    }

    // Runs until a signal sets m_stop or the loop's stop rule holds. Each pass waits at most 50 ms
    // for samples and polls after each one, then delivers write outcomes, polls again, advances
    // the journal and retries the connection.
    void record()
    {
        while (!m_stop.load() && !m_loop.stop_due()) {
            // Short waits: write outcomes and the journal's answers are looked at between samples too.
            for (auto &item : m_feed.take(50ms)) {
                handle(item);
                m_loop.poll();
            }
            m_writer.deliver();
            m_loop.poll();
            keep_journal();
            keep_connected();
        }
        m_err << "[roast] stopping" << (m_stop.load() ? " (signal)" : "") << '\n';
    }

    // Samples are dropped while disconnected, so nothing is recorded between a loss and a
    // successful reconnect. Each sample taken in while roasting prints one progress line from the
    // newest recorded point.
    void handle(LiveFeed::Item &item)
    {
        if (item.sample) {
            if (!m_connected)
                return;
            m_loop.receive(*item.sample);
            if (m_loop.state().is_roasting() && !m_loop.state().points().empty()) {
                const DataPoint &point = m_loop.state().points().back();
                // The RoR the gauge would show: computed from the recorded curve when the settings say so.
                const GaugeRor ror = gauge_ror(m_loop.state(), m_settings.roasting);
                m_err << "[roast] " << clock_text(point.timestamp) << "  BT " << reading(point.bt) << "  ET "
                      << reading(point.et) << "  RoR " << (ror.bean ? reading(*ror.bean) : std::string("-")) << '\n';
            }
            return;
        }
        // Only "error" and "disconnected" count as a loss. A repeat while already disconnected is
        // printed but does not push back the retry: after a loss at t, the first retry is still
        // due at t + 2 s.
        if (item.status == "error" || item.status == "disconnected") {
            m_err << "[roast] roaster " << item.status << (item.message.empty() ? "" : ": " + item.message) << '\n';
            if (m_connected) {
                m_connected = false;
                m_loop.connection_lost();
                m_next_connect = m_clock.now() + reconnect_interval;
            }
        }
    }

    /// Connects again every 2 s while the roaster is away, as the application's auto-connect does.
    void keep_connected()
    {
        // At most one reconnect call is in flight. A finished call is taken, which empties
        // m_reconnect; a new one starts only when none is pending and m_next_connect has passed,
        // and a failure schedules the next attempt 2 s later.
        if (m_connected)
            return;
        if (ready(m_reconnect)) {
            auto outcome = m_reconnect.get();
            if (outcome.ok()) {
                m_connected = true;
                m_err << "[roast] reconnected\n";
            } else {
                m_err << "[roast] reconnecting failed: " << outcome.error().text << '\n';
                m_next_connect = m_clock.now() + reconnect_interval;
            }
        } else if (!m_reconnect.valid() && m_clock.now() >= m_next_connect) {
            m_reconnect = connect_call();
        }
    }

    /// Takes the answer to the journal write under way, when it came.
    void collect_journal()
    {
        // get empties the future, so a repeated call returns at once. The loop is told whether the
        // batch was written or failed, and the batch is then dropped.
        if (!ready(m_journal_call))
            return;
        auto outcome = m_journal_call.get();
        if (outcome.ok()) {
            m_loop.journal_written(*m_journal_batch);
        } else {
            m_err << "[roast] journal write failed: " << outcome.error().text << '\n';
            m_loop.journal_failed();
        }
        m_journal_batch.reset();
    }

    void keep_journal()
    {
        // Appends go strictly one at a time: the next due batch is requested only after the
        // previous answer has been collected, so batches reach the back end in order.
        collect_journal();
        if (m_journal_call.valid())
            return;
        if (auto batch = m_loop.journal_due()) {
            m_journal_call = m_commands.call("session_journal_append", Json{{"request", batch->request}});
            m_journal_batch = std::move(batch);
        }
    }

    void settle_writes()
    {
        const auto deadline = m_clock.now() + settle_timeout;
        while (m_writer.pending() > 0 && m_clock.now() < deadline) {
            m_writer.wait_for_outcome(100ms);
            m_writer.deliver();
        }
    }

    /// Waits (a while) for the journal write under way to be answered.
    void settle_journal()
    {
        // An answer slower than settle_timeout leaves the call in m_journal_call, and
        // finish_recording then skips the final write.
        if (m_journal_call.valid() && m_journal_call.wait_for(settle_timeout) == std::future_status::ready)
            collect_journal();
    }

    void finish_recording()
    {
        // Writes already on their way still count for this roast once the PLC confirms them.
        settle_writes();
        // Stops the recording only after the earlier writes have settled, so their confirmations
        // still count for this roast.
        m_loop.stop_recording();
        disconnect();
        // The journal's last write must be over before the save retires it, and none may follow it.
        settle_journal();
        // The timed writes leave up to a second of the roast out of the journal; one more write takes
        // it in, so a save that fails (or a crash right after) loses nothing.
        if (!m_journal_call.valid()) {
            // The forced request (true) is sent and awaited once; its failure reaches the loop
            // through collect_journal like any other.
            if (auto batch = m_loop.journal_due(true)) {
                m_journal_call = m_commands.call("session_journal_append", Json{{"request", batch->request}});
                m_journal_batch = std::move(batch);
                settle_journal();
            }
        }
    }

    // Builds the save request from the recorded state. Without --name, the batch is named from the
    // roaster model and the current UTC time. A failed save exits 1; an export failure is only
    // reported.
    int save(std::ostream &out)
    {
        const RoastState &state = m_loop.state();
        SaveDetails details;
        details.name = m_options.batch_name
                           ? *m_options.batch_name
                           : default_batch_name(m_roaster.model, utc_timestamp(std::chrono::system_clock::now()));
        details.charge_weight = m_options.charge_weight;
        details.drop_weight = m_options.drop_weight;
        if (m_profile) {
            details.profile = m_profile->profile;
            // The batch names the bean its profile is for, as the window's save does by default.
            details.bean_id = m_profile->profile.bean_id;
        }
        auto saved = m_commands.call("session_save", Json{{"request", session_save_request(state, details)}}).get();
        if (!saved.ok()) {
            m_err << "quelvane-cli: session_save failed (the recording stays recoverable): " << saved.error().text
                  << '\n';
            return roast_save_failed;
        }
        const Json &batch = saved.value();
        m_err << "[roast] saved " << batch.value("sessionId", "") << ": " << batch.value("points", 0) << " points\n";

        if (m_settings.export_settings.enabled()) {
            std::optional<double> charge_weight = m_options.charge_weight;
            // Without --charge-weight, the profile's start weight is used, scaled by 1000 into
            // grams: 1.2 becomes 1200.
            if (!charge_weight && m_profile && m_profile->profile.start_weight)
                charge_weight = *m_profile->profile.start_weight * 1000;
            const ArtisanLogBatch log_batch{.id = batch.value("sessionId", ""),
                                            .start_time = m_start_time,
                                            .notes = "",
                                            .charge_weight = charge_weight,
                                            .drop_weight = m_options.drop_weight};
            auto exported =
                export_batch_log(m_commands, m_settings.export_settings, state, batch, log_batch, m_roaster);
            if (exported.ok())
                m_err << "[roast] exported " << exported.value().string() << '\n';
            else
                m_err << "[roast] Auto-export .alog failed: " << exported.error() << '\n';
        }
        // The summary is the only line written on `out`; invalid UTF-8 in its strings is replaced
        // rather than throwing.
        out << summary(batch).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        return roast_saved;
    }

    Backend &m_backend;
    // Taken from the back end once; every command below goes through it.
    const CommandRegistry &m_commands;
    const CliOptions &m_options;
    const std::atomic<bool> &m_stop;
    std::ostream &m_err;
    SteadyClock m_clock;
    RegistryDeviceWriter m_writer;
    RoastLoop m_loop;
    LiveFeed m_feed;
    // Held for the whole roast and released in disconnect.
    EventBus::Subscription m_subscription;

    RoasterConnection m_roaster;
    std::optional<PlayedProfile> m_profile;
    StoredGeneralSettings m_settings;
    std::string m_start_time;
    // Set only by a successful connect or reconnect; samples are taken in only while it holds.
    bool m_connected = false;
    // Earliest time for the next reconnect attempt, set on a loss or after a failed attempt.
    MonotonicClock::time_point m_next_connect;
    std::future<CallOutcome> m_reconnect;
    // The append in flight and the batch it carries are set together and cleared together in
    // collect_journal.
    std::future<CallOutcome> m_journal_call;
    std::optional<JournalWriter::Batch> m_journal_batch;
};

}  // namespace

// `stop` is used by the handlers after this returns, so it must outlive them; main passes a
// static. The pointer is stored before either handler is installed.
void stop_on_signals(std::atomic<bool> &stop)
{
    g_stop = &stop;
    struct sigaction action = {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The roast object lives only for this call, and `options` and `stop` are read by reference
// throughout it.
int run_headless_roast(Backend &backend, const CliOptions &options, const std::atomic<bool> &stop, std::ostream &out,
                       std::ostream &err)
{
    HeadlessRoast roast(backend, options, stop, err);
    return roast.run(out);
}

}  // namespace quelvane::cli
