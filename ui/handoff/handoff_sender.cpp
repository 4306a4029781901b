/*
 * Hands the roast running here over to another device and backs it up while that device roasts.
 * initiate and start announce the session and join its channel. poll then waits for a receiver to
 * mark it pending, and send_roast broadcasts the context and the chunks. An accepting ack moves to
 * monitoring, where watch reads the session status and receiver heartbeats. A rejection, the
 * give-up timer, cancel and close all end through finish. m_attempt rises in initiate and finish,
 * and each coroutine compares its captured value after every await so that continuations of an
 * older attempt stop.
 */
#include "handoff/handoff_sender.h"

#include "handoff/live_session_table.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"

#include <QDebug>
#include <QPointer>

namespace quelvane::ui {

// A non-object session source becomes an empty object. Its "id" is always overwritten from the
// state, or set to an empty string when there is none.
HandoffContext build_handoff_context(const RoastState &state, const HandoffSources &sources,
                                     const QString &source_device)
{
    HandoffContext context;
    context.session = sources.session.is_object() ? sources.session : Json::object();
    context.session["id"] = state.session_id().value_or(std::string());
    context.profile = sources.profile;
    context.reference_curve = sources.reference_curve;
    context.roaster = sources.roaster;
    context.event_settings = to_json(state.event_settings());
    context.data_offset = state.data_offset();
    context.elapsed_time = state.elapsed_time();
    context.first_crack_time = state.first_crack_time();
    context.source_device = source_device;
    return context;
}

HandoffSender::HandoffSender(RoastingStore &roasting, GeneralSettingsStore &settings, LiveSessionTable &table,
                             RealtimeClient &realtime, Options options, QObject *parent)
    : QObject(parent), m_roasting(roasting), m_settings(settings), m_table(table), m_realtime(realtime),
      m_options(std::move(options))
{
    // watch shares the poll interval.
    m_poll.setInterval(m_options.timing.poll);
    connect(&m_poll, &QTimer::timeout, this, [this] { QCoro::connect(poll(), this, [] {}); });
    // Single-shot: it fires once, unless an ack or finish stops it first.
    m_give_up.setSingleShot(true);
    m_give_up.setInterval(m_options.timing.give_up);
    connect(&m_give_up, &QTimer::timeout, this, [this] { QCoro::connect(give_up(), this, [] {}); });
    m_watch.setInterval(m_options.timing.poll);
    connect(&m_watch, &QTimer::timeout, this, [this] { QCoro::connect(watch(), this, [] {}); });
    connect(&m_realtime, &RealtimeClient::broadcastReceived, this, &HandoffSender::on_broadcast);
    connect(&m_realtime, &RealtimeClient::stateChanged, this, [this](RealtimeClient::State state) {
        // The client keeps the points in order while the link is down and sends them once it is back.
        if (!m_channel.isEmpty() && state == RealtimeClient::State::disconnected)
            qInfo("[live-sync] disconnected, buffering locally");
    });
    // The store hands each recorded point to forward(). The destructor clears this hook, so the
    // store never calls into a destroyed sender.
    m_roasting.setHandoffForwarder([this](const DataPoint &point) { forward(point); });
    connect(&m_roasting, &RoastingStore::eventsChanged, this, &HandoffSender::forward_changes);
    connect(&m_roasting, &RoastingStore::pointsChanged, this, &HandoffSender::forward_changes);
    // Both signals can change isAvailable, so the view is told to re-read it.
    connect(&m_roasting, &RoastingStore::flagsChanged, this, &HandoffSender::availabilityChanged);
    connect(&m_settings, &GeneralSettingsStore::changed, this, &HandoffSender::availabilityChanged);
}

HandoffSender::~HandoffSender()
{
    m_roasting.setHandoffForwarder({});
}

bool HandoffSender::isAvailable() const
{
    return m_settings.settings().liveHandoffEnabled && m_roasting.state().is_roasting() && m_options.user_id
           && m_options.user_id().has_value();
}

void HandoffSender::initiate()
{
    // A handoff starts only from normal mode, so one already running is never restarted.
    if (m_roasting.handoff().mode != HandoffMode::normal || !isAvailable())
        return;
    m_session_id = QString::fromStdString(m_roasting.state().session_id().value_or(std::string()));
    // A new attempt stops continuations of any earlier start or poll.
    ++m_attempt;
    set_mode(HandoffMode::sending, 0);
    QCoro::connect(start(), this, [] {});
}

QCoro::Task<void> HandoffSender::start()
{
    QPointer<HandoffSender> self = this;
    const auto attempt = m_attempt;
    const QString session_id = m_session_id;
    const QString user_id = m_options.user_id().value_or(QString());

    // Only one live session per user is open: an older one (another roast, a device that went away)
    // ends here, so no receiver picks it up.
    co_await m_table.complete_open(user_id);
    if (!self || attempt != m_attempt)
        co_return;
    // A failed announce falls back to marking the existing row active.
    if (!co_await m_table.announce(session_id, user_id, m_options.source_device)) {
        // Only a receiver that is listening may turn the session pending; here nobody is yet.
        qWarning("[handoff:sender] DB create failed, updating status:");
        co_await m_table.set_status(session_id, live_status::active);
        if (!self || attempt != m_attempt)
            co_return;
    }

    // The channel is joined only after the row exists; a receiver then joins and marks the session
    // pending.
    m_channel = handoff_channel(session_id);
    m_realtime.join(m_channel);
    set_mode(HandoffMode::waiting);
    // m_polling is cleared on pending or on an ack, which stops a poll already awaiting the table.
    m_polling = true;
    m_poll.start();
    m_give_up.start();
}

QCoro::Task<void> HandoffSender::poll()
{
    // Only waiting mode polls, so sending chunks or monitoring stops it.
    if (!m_polling || m_roasting.handoff().mode != HandoffMode::waiting)
        co_return;
    QPointer<HandoffSender> self = this;
    const auto attempt = m_attempt;
    const auto status = co_await m_table.status_of(m_session_id);
    if (!self || attempt != m_attempt || !m_polling)
        co_return;
    if (status == live_status::pending) {
        // A receiver listens on the channel now: it gets the roast so far.
        m_polling = false;
        m_poll.stop();
        send_roast();
    }
}

void HandoffSender::send_roast()
{
    const RoastState &state = m_roasting.state();
    const auto sources = m_options.sources ? m_options.sources() : HandoffSources{};
    const auto context = build_handoff_context(state, sources, m_options.source_device);
    m_realtime.send(m_channel, QStringLiteral("handoff_context"), to_qt_json(context.to_json()));

    // With the default chunk size of 100, 250 points give three chunks of 100, 100 and 50. The
    // marks and control changes all go in the first chunk.
    const auto chunks = handoff_chunks(state.points(), state.events().events(), state.control_events());
    // What the chunks carry is sent; later marks and control changes follow one by one.
    m_events_sent.clear();
    for (const auto &event : state.events().events())
        m_events_sent.insert(event.id);
    m_controls_sent = state.control_events().size();
    m_roast_sent = true;
    set_mode(HandoffMode::sending, 0);
    // Progress after each chunk comes from handoff_progress(i + 1, total).
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        m_realtime.send(m_channel, QStringLiteral("handoff_data"), to_qt_json(chunks[i]));
        set_mode(HandoffMode::sending, handoff_progress(i + 1, chunks.size()));
    }
    // Back to waiting for the ack; the give-up timer keeps running.
    set_mode(HandoffMode::waiting);
}

void HandoffSender::on_broadcast(const QString &channel, const QString &event, const QJsonObject &payload)
{
    if (channel != m_channel)
        return;
    if (event == QStringLiteral("handoff_heartbeat")) {
        // Heartbeats count only while monitoring.
        if (m_roasting.handoff().mode == HandoffMode::monitoring)
            m_last_heartbeat = QDateTime::currentDateTimeUtc();
        return;
    }
    if (event != QStringLiteral("handoff_ack"))
        return;
    const auto mode = m_roasting.handoff().mode;
    // An ack counts only while waiting or sending, so a repeated ack after monitoring starts is
    // ignored.
    if (mode != HandoffMode::waiting && mode != HandoffMode::sending)
        return;
    m_give_up.stop();
    m_poll.stop();
    m_polling = false;
    if (payload.value(QStringLiteral("accepted")).toBool()) {
        set_mode(HandoffMode::monitoring);
        // Cleared, so watch judges silence only after the first heartbeat arrives.
        m_last_heartbeat.reset();
        m_watch.start();
        return;
    }
    // A rejected session must not linger as pending for another receiver to wait on.
    finish(live_status::completed);
}

QCoro::Task<void> HandoffSender::give_up()
{
    const auto mode = m_roasting.handoff().mode;
    if (mode != HandoffMode::waiting && mode != HandoffMode::sending)
        co_return;
    qInfo("[handoff:sender] timeout — resetting");
    finish(live_status::completed);
}

void HandoffSender::cancel()
{
    const auto mode = m_roasting.handoff().mode;
    if (mode != HandoffMode::waiting && mode != HandoffMode::sending)
        return;
    // "completed", not "active": a receiver already showing the request withdraws it.
    finish(live_status::completed);
}

void HandoffSender::close()
{
    const auto mode = m_roasting.handoff().mode;
    // Acts from waiting, sending and monitoring; receiving belongs to HandoffReceiver.
    if (mode == HandoffMode::normal || mode == HandoffMode::receiving)
        return;
    finish(live_status::completed);
}

QCoro::Task<void> HandoffSender::watch()
{
    // m_watching keeps watch rounds from overlapping while the status query is out.
    if (m_watching || m_roasting.handoff().mode != HandoffMode::monitoring)
        co_return;
    QPointer<HandoffSender> self = this;
    const auto attempt = m_attempt;
    m_watching = true;
    const auto status = co_await m_table.status_of(m_session_id);
    if (!self)
        co_return;
    m_watching = false;
    if (attempt != m_attempt || m_roasting.handoff().mode != HandoffMode::monitoring)
        co_return;
    if (status == live_status::completed) {
        // The receiver ended the roast there (saved or discarded it): this backup stops, and its
        // save flow finds the roast is no longer this device's to store.
        qInfo("[handoff:sender] the receiver ended the roast");
        m_roasting.stopRoasting();
        co_return;
    }
    // Peers that send no heartbeats are never judged by them.
    if (m_last_heartbeat
        && m_last_heartbeat->msecsTo(QDateTime::currentDateTimeUtc()) > m_options.timing.receiver_silence.count())
        co_await take_back();
}

QCoro::Task<void> HandoffSender::take_back()
{
    QPointer<HandoffSender> self = this;
    const QString session_id = m_session_id;
    // An empty answer means unknown. false means the receiver ended the roast there; true means
    // this device ended the handoff and keeps the roast.
    const auto ours = co_await m_table.end_handed_off(session_id);
    if (!self || session_id != m_session_id)
        co_return;
    if (!ours) {
        // The service cannot say who has the roast: this backup keeps recording and asks again.
        qWarning("[handoff:sender] the receiver is silent and the service unreachable");
        co_return;
    }
    if (!*ours) {
        // The receiver ended the roast in the meantime.
        m_roasting.stopRoasting();
        co_return;
    }
    qWarning("[handoff:sender] the receiver went silent — the roast continues here");
    // No status is written; the row stays as end_handed_off left it.
    finish(std::nullopt);
    Q_EMIT receiverGone();
}

void HandoffSender::forward_changes()
{
    const auto mode = m_roasting.handoff().mode;
    // Forwarding starts only after send_roast, and only while waiting or monitoring.
    if (!m_roast_sent || m_channel.isEmpty() || (mode != HandoffMode::waiting && mode != HandoffMode::monitoring))
        return;
    const RoastState &state = m_roasting.state();
    // Only a roast recorded from the roaster forwards its changes.
    if (state.source() != RoastSource::roaster)
        return;
    // insert().second is true only for new ids. For example, with ids 1 and 2 sent and events 1, 2
    // and 3 present, only 3 goes out.
    for (const auto &event : state.events().events())
        if (m_events_sent.insert(event.id).second)
            m_realtime.send(m_channel, QStringLiteral("roast_event"), to_qt_json(handoff_roast_event(event)));
    const auto &controls = state.control_events();
    // A timeline restarted at the charge starts the list again.
    if (controls.size() < m_controls_sent)
        m_controls_sent = 0;
    for (; m_controls_sent < controls.size(); ++m_controls_sent)
        m_realtime.send(m_channel, QStringLiteral("control_change"),
                        to_qt_json(handoff_control_event(controls[m_controls_sent])));
}

void HandoffSender::forward(const DataPoint &point)
{
    // Points go out whenever a channel is joined, even before send_roast. The receiver keeps them
    // only once its request exists.
    if (m_channel.isEmpty())
        return;
    m_realtime.send(m_channel, QStringLiteral("data_point"), to_qt_json(handoff_point(point)));
}

void HandoffSender::finish(std::optional<QString> status)
{
    // Bumping the attempt makes every pending coroutine of this handoff stop after its await.
    ++m_attempt;
    m_poll.stop();
    m_give_up.stop();
    m_watch.stop();
    m_polling = false;
    m_last_heartbeat.reset();
    m_events_sent.clear();
    m_controls_sent = 0;
    m_roast_sent = false;
    // The status is written only when given and a session id is known.
    if (status && !m_session_id.isEmpty())
        QCoro::connect(m_table.set_status(m_session_id, *status), this, [](bool) {});
    if (!m_channel.isEmpty())
        m_realtime.leave(m_channel);
    m_channel.clear();
    m_session_id.clear();
    m_roasting.setHandoff(HandoffState{});
}

void HandoffSender::set_mode(HandoffMode mode, int progress)
{
    // Keeps the other fields of the stored state; a progress below zero leaves the stored progress
    // unchanged.
    HandoffState state = m_roasting.handoff();
    state.mode = mode;
    state.channelId = m_channel;
    if (progress >= 0)
        state.sendProgress = progress;
    m_roasting.setHandoff(std::move(state));
}

}  // namespace quelvane::ui
