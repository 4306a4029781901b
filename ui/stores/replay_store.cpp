/*
 * Plays a recorded roast log back through the back end and records its samples as a roast of the
 * RoastingStore. start first opens a replay recording, then asks the back end to load the log and
 * hands the returned marks and control changes to the roasting store as pending events. Pause,
 * speed, seek and stop commands go through a queue that sends them one at a time and in order. A
 * generation counter discards the answers of starts that were overtaken, and followSession ends
 * the replay when the roast it fed stops by some other way.
 */
#include "stores/replay_store.h"

#include "stores/roasting_store.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace quelvane::ui {
namespace {

// Yields a value only for a member that is present, numeric and finite, so a missing key, a string
// or an infinite number all read as absent.
std::optional<double> number_at(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

int control_type_code(const std::string &type)
{
    if (type == "damper")
        return 0;
    if (type == "drum")
        return 1;
    if (type == "air_set")
        return 2;
    if (type == "power")
        return 3;
    return -1;
}

Json start_arguments(const QString &path, int speed)
{
    return Json{{"request", {{"path", path.toStdString()}, {"speed", speed}}}};
}

}  // namespace

ReplayPending replay_pending_from_response(const Json &response)
{
    ReplayPending pending;
    if (!response.is_object())
        return pending;
    // Charge is placed at time 0, and its ET falls back to 0 when the log has none.
    if (const auto charge_bt = number_at(response, "chargeBt"))
        pending.events.push_back({EventType::charge, 0, *charge_bt, number_at(response, "chargeEt").value_or(0)});
    if (const auto tp = number_at(response, "turningPointTime"))
        pending.events.push_back({EventType::tp, *tp, number_at(response, "tpBt").value_or(0), 0});
    // Dry end needs a BT above 0, so a missing or zero BT drops the mark, whereas the other marks
    // fall back to a BT of 0.
    if (const auto dry_end = number_at(response, "dryEndTime"))
        if (const auto bt = number_at(response, "dryEndBt"); bt && *bt > 0)
            pending.events.push_back({EventType::dry_end, *dry_end, *bt, 0});
    if (const auto fc = number_at(response, "firstCrackTime"))
        pending.events.push_back({EventType::fc_start, *fc, number_at(response, "fcBt").value_or(0), 0});
    if (const auto drop = number_at(response, "dropTime"))
        pending.events.push_back({EventType::drop, *drop, number_at(response, "dropBt").value_or(0), 0});

    if (const auto it = response.find("controlEvents"); it != response.end() && it->is_array()) {
        for (const auto &event : *it) {
            if (!event.is_object())
                continue;
            const auto time = number_at(event, "timestamp");
            const auto value = number_at(event, "value");
            const auto type = event.find("eventType");
            // An entry that lacks its time or value, or whose type is not a string, is skipped
            // instead of failing the whole response.
            if (!time || !value || type == event.end() || !type->is_string())
                continue;
            ControlEvent change;
            change.timestamp = *time;
            change.type = control_type_code(type->get<std::string>());
            change.value = *value;
            // The label rounds the value to the nearest whole number, so 37.6 becomes "Q38".
            change.label = "Q" + std::to_string(static_cast<long long>(std::llround(*value)));
            pending.control_events.push_back(std::move(change));
        }
    }
    return pending;
}

QString plain_path(const QString &path)
{
    if (path.startsWith(QStringLiteral("file://")))
        return QUrl::fromPercentEncoding(path.mid(7).toUtf8());
    return path;
}

QString replay_display_name(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // chop(5) removes exactly the five characters of the suffix, so "Roast.ALOG" becomes "Roast".
    if (name.endsWith(QStringLiteral(".alog"), Qt::CaseInsensitive))
        name.chop(5);
    return name;
}

ReplayStore::ReplayStore(BackendClient *backend, RoastingStore &roasting, QObject *parent)
    : QObject(parent), m_backend(backend), m_roasting(roasting)
{
    // Each seek restarts this single-shot timer, so only the last position of a drag reaches
    // applySeek.
    m_seek_timer.setSingleShot(true);
    m_seek_timer.setInterval(seek_settle_ms);
    connect(&m_seek_timer, &QTimer::timeout, this, &ReplayStore::applySeek);

    // The slider follows the samples as they are recorded.
    connect(&m_roasting, &RoastingStore::pointsChanged, this, [this] {
        // While a seek waits to settle, incoming samples must not pull the slider back to the old
        // position.
        if (!active() || m_seek_timer.isActive())
            return;
        const auto &latest = m_roasting.state().latest_point();
        if (latest && latest->timestamp != m_elapsed) {
            m_elapsed = std::clamp(latest->timestamp, 0.0, std::max(m_total, 0.0));
            Q_EMIT changed();
        }
    });
    connect(&m_roasting, &RoastingStore::flagsChanged, this, &ReplayStore::followSession);
    if (m_backend)
        m_status = m_backend->subscribe(QStringLiteral("roasting:status"), this, [this](const Json &payload) {
            if (payload.is_object() && payload.value("status", std::string()) == "replay_complete")
                complete();
        });
}

ReplayStore::~ReplayStore()
{
    m_status.release();
}

bool ReplayStore::active() const
{
    // Both conditions are needed, because the phase alone would stay playing after another source
    // took over the roast.
    return (m_phase == Phase::playing || m_phase == Phase::paused)
           && m_roasting.state().session().is_recording_from(RoastSource::replay);
}

void ReplayStore::followSession()
{
    // Only a replay that is loading or running reacts; in idle or complete the flag changes are
    // ignored.
    if (m_phase != Phase::loading && m_phase != Phase::playing && m_phase != Phase::paused)
        return;
    const RecordingSession &session = m_roasting.state().session();
    if (session.is_recording_from(RoastSource::replay))
        return;
    // Nothing may play on into a roast that is no longer this replay's: a stopped run publishes no
    // completion, so the back end is told here.
    ++m_generation;
    m_seek_timer.stop();
    m_seek_to.reset();
    m_outbox.clear();
    send(QStringLiteral("replay_stop"), Json::object());
    // A replay roast that is stopping or already saved keeps its name and totals and is shown as
    // complete; in any other case the replay is reset to idle.
    const bool recorded = session.source() == RoastSource::replay
                          && (session.is_stopping() || session.lifecycle() == RoastLifecycle::saved);
    if (recorded) {
        m_elapsed = std::max(m_elapsed, 0.0);
        setPhase(Phase::complete);
    } else {
        m_name.clear();
        m_total = 0;
        m_points = 0;
        m_elapsed = 0;
        setPhase(Phase::idle);
    }
}

void ReplayStore::setPhase(Phase phase)
{
    m_phase = phase;
    Q_EMIT changed();
}

QCoro::Task<void> ReplayStore::start(QString path)
{
    if (!m_backend)
        co_return;
    path = plain_path(path);
    m_error.clear();
    m_refusal_key.clear();
    // The replay's roast begins before the log is read, so no other source's sample slips in first.
    const std::string session = "replay-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
    // If the roasting store refuses (another roast records or is being saved), nothing is sent to
    // the back end and only the refusal key is kept for display.
    if (auto started = m_roasting.startReplayRecording(session); !started.ok()) {
        qWarning().noquote() << "[replay] start refused:" << refusal_text(started.error()).data();
        m_refusal_key = refusal_translation_key(started.error());
        Q_EMIT changed();
        co_return;
    }
    // Remembered so the code after the await can tell whether stop or another start ran meanwhile.
    const quint64 generation = ++m_generation;
    m_name = replay_display_name(path);
    m_elapsed = 0;
    setPhase(Phase::loading);

    // Built outside the awaited expression: GCC 12 cannot keep the braced temporaries of a
    // co_await's full expression in the coroutine frame.
    Json arguments = start_arguments(path, m_speed);
    QString command = QStringLiteral("replay_start");
    const auto outcome = co_await m_backend->call(std::move(command), std::move(arguments));
    if (generation != m_generation) {
        // Stopped or started again while the log was read: a replay this start began must not play on.
        if (outcome.ok() && (m_phase == Phase::idle || m_phase == Phase::complete))
            send(QStringLiteral("replay_stop"), Json::object());
        co_return;
    }
    if (!outcome.ok()) {
        qWarning().noquote() << "[replay] start failed:" << QString::fromStdString(outcome.error().text);
        m_error = QString::fromStdString(outcome.error().text);
        // Closes the recording opened before the call, so the roasting store is not left in a
        // replay roast.
        m_roasting.endReplayRecording();
        m_name.clear();
        setPhase(Phase::idle);
        co_return;
    }
    const Json &response = outcome.value();
    m_total = response.value("totalTime", 0.0);
    m_points = response.value("pointCount", 0);
    // The back end's name is used only when the file name gave an empty one.
    if (const auto it = response.find("name"); it != response.end() && it->is_string() && m_name.isEmpty())
        m_name = QString::fromStdString(it->get<std::string>());
    auto pending = replay_pending_from_response(response);
    m_roasting.setReplayPending(std::move(pending.events), std::move(pending.control_events));
    setPhase(Phase::playing);
}

void ReplayStore::send(QString command, Json arguments)
{
    if (!m_backend)
        return;
    m_outbox.push_back(Command{std::move(command), std::move(arguments)});
    // A drain that is already running picks the new command up from the queue; otherwise a new
    // drain is started and its result discarded.
    if (!m_sending)
        QCoro::connect(drainOutbox(), this, [] {});
}

QCoro::Task<void> ReplayStore::drainOutbox()
{
    // Each call runs on a worker of its own: sent together, a pause and a resume, or two seeks, could
    // overtake each other and leave the replay where the user did not put it.
    QPointer<ReplayStore> self(this);
    m_sending = true;
    while (!m_outbox.empty()) {
        Command next = std::move(m_outbox.front());
        m_outbox.pop_front();
        const auto outcome = co_await m_backend->call(next.name, std::move(next.arguments));
        // If the store was destroyed during the await, the queue and the flag no longer exist, so
        // the loop returns without touching them.
        if (!self)
            co_return;
        if (!outcome.ok())
            qWarning().noquote() << "[replay]" << next.name << "failed:" << QString::fromStdString(outcome.error().text);
    }
    m_sending = false;
}

void ReplayStore::setPaused(bool paused)
{
    if (!active())
        return;
    send(QStringLiteral("replay_pause"), Json{{"paused", paused}});
    // The phase changes at once, before the back end answers; a failed pause is only logged.
    setPhase(paused ? Phase::paused : Phase::playing);
}

void ReplayStore::setSpeed(int speed)
{
    // Zero, negative and unchanged speeds are ignored; while no replay is active the speed is only
    // stored and is sent with the next replay_start.
    if (speed <= 0 || speed == m_speed)
        return;
    m_speed = speed;
    if (active())
        send(QStringLiteral("replay_set_speed"), Json{{"speed", speed}});
    Q_EMIT changed();
}

void ReplayStore::seek(double seconds)
{
    if (!active())
        return;
    // Clamped to the log's length: 900 on a 600 s log shows 600, and a negative total clamps to 0.
    m_elapsed = std::clamp(seconds, 0.0, std::max(m_total, 0.0));
    m_seek_to = m_elapsed;
    m_seek_timer.start();
    Q_EMIT changed();
}

void ReplayStore::applySeek()
{
    // A seek whose replay ended while the timer ran is dropped.
    if (!m_seek_to || !active())
        return;
    const double time = *m_seek_to;
    m_seek_to.reset();
    m_roasting.rewindReplay(time);
    send(QStringLiteral("replay_seek"), Json{{"timestamp", time}});
}

void ReplayStore::stop()
{
    // Invalidates any start still waiting for its answer, so that answer cannot restart playback.
    ++m_generation;
    m_seek_timer.stop();
    m_seek_to.reset();
    send(QStringLiteral("replay_stop"), Json::object());
    // Unlike followSession, stop ends the replay recording in the roasting store itself.
    m_roasting.endReplayRecording();
    m_name.clear();
    m_total = 0;
    m_points = 0;
    m_elapsed = 0;
    setPhase(Phase::idle);
}

void ReplayStore::complete()
{
    // Ignored unless active, so a completion status that arrives after stop, or during another
    // source's roast, does nothing.
    if (!active())
        return;
    m_seek_timer.stop();
    m_seek_to.reset();
    // The slider is set to the full length whatever time the last recorded sample had.
    m_elapsed = m_total;
    // Complete before the roast stops, so the stop does not tell the back end to end a finished run.
    setPhase(Phase::complete);
    // The roast ends as a live one does: saved at once or through the save dialog.
    m_roasting.stopRoasting();
}

}  // namespace quelvane::ui
