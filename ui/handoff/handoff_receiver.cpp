/*
 * Finds, offers and then follows a roast that another device hands over. A search timer asks the
 * live-session table for the user's newest open session, joins its channel, and collects the
 * sender's context and data chunks into a request. Points, marks and control changes that arrive
 * before Accept are buffered. Accepting claims the row, adopts the recording into the roasting
 * store and replays the buffers. Receiving mode then follows the sender: a timer sends heartbeats,
 * flags sender silence and stops the roast when the session completes. forget() is the common
 * reset that leaves the channel and drops the session, the request and the buffers.
 */
#include "handoff/handoff_receiver.h"

#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"

#include <QDebug>
#include <QPointer>

namespace quelvane::ui {

namespace withdrawal {
// Translation keys handed to withdrawn() when a request already shown goes away.
const QString sender_gave_up = QStringLiteral("handoff:withdrawn.senderGaveUp");
const QString claimed_elsewhere = QStringLiteral("handoff:withdrawn.claimedElsewhere");
}  // namespace withdrawal

HandoffReceiver::HandoffReceiver(RoastingStore &roasting, GeneralSettingsStore &settings, LiveSessionTable &table,
                                 RealtimeClient &realtime, Options options, QObject *parent)
    : QObject(parent), m_roasting(roasting), m_settings(settings), m_table(table), m_realtime(realtime),
      m_options(std::move(options))
{
    // The search timer runs from construction on. Each round returns early when searching is off,
    // so the timer is never stopped.
    m_search.setInterval(m_options.timing.search);
    // The round runs detached; the empty callback is bound to this object's lifetime.
    connect(&m_search, &QTimer::timeout, this, [this] { QCoro::connect(searchRound(), this, [] {}); });
    m_search.start();
    // Started only by accept_flow and stopped by close, so beats happen only after a roast is
    // adopted.
    m_follow.setInterval(m_options.timing.heartbeat);
    connect(&m_follow, &QTimer::timeout, this, [this] { QCoro::connect(follow(), this, [] {}); });
    connect(&m_realtime, &RealtimeClient::broadcastReceived, this, &HandoffReceiver::on_broadcast);
    // Only a watched session with no request yet is marked pending. The sender polls for pending
    // before it sends anything.
    connect(&m_realtime, &RealtimeClient::channelJoined, this, [this](const QString &channel) {
        // Listening now: the sender may send the roast.
        if (channel == m_channel && m_session && !m_context)
            QCoro::connect(m_table.set_status(m_session->session_id, live_status::pending), this, [](bool) {});
    });
    // A refused channel drops the session, so the next round searches afresh.
    connect(&m_realtime, &RealtimeClient::channelRefused, this, [this](const QString &channel) {
        if (channel == m_channel)
            forget();
    });
    // A roast started here takes Accept away at once, not at the next search round.
    connect(&m_roasting, &RoastingStore::flagsChanged, this, [this] {
        if (m_context)
            Q_EMIT pendingChanged();
    });
}

// Needs the whole recording, no claim in flight, and the store's consent to start a handoff roast.
bool HandoffReceiver::canAccept() const
{
    return m_context && m_chunks.complete() && !m_accepting
           && m_roasting.state().session().can_start(RoastSource::handoff).ok();
}

bool HandoffReceiver::isSearching() const
{
    // The user_id hook is checked for being set before it is called; an empty result means nobody
    // is signed in.
    return m_settings.settings().liveHandoffEnabled && m_options.user_id && m_options.user_id().has_value()
           && !m_roasting.state().session().holds_unsaved_roast() && m_roasting.handoff().mode == HandoffMode::normal;
}

QCoro::Task<void> HandoffReceiver::searchRound()
{
    // The timer keeps ticking while a round awaits the table, so a busy round or a claim in flight
    // makes the tick a no-op.
    if (m_round_busy || m_accepting)
        co_return;
    if (!isSearching()) {
        if (m_session && m_roasting.handoff().mode != HandoffMode::receiving)
            forget();
        co_return;
    }
    // The receiver may be destroyed during a co_await; after that no member may be touched.
    QPointer<HandoffReceiver> self = this;
    m_round_busy = true;
    // Clears the busy flag only while the receiver still exists.
    const auto done = [&] {
        if (self)
            m_round_busy = false;
    };

    // No status query while the join is pending; the channelJoined handler turns the session
    // pending once this device listens.
    if (m_session && !m_context && !m_realtime.isJoined(m_channel))
        co_return done();  // still joining: the session turns pending once this device listens
    if (m_session) {
        const QString watched = m_session->session_id;
        // forget, reject or watch can run during the await, so the session is compared with the
        // watched id afterwards.
        const auto status = co_await m_table.status_of(watched);
        if (!self || !m_session || m_session->session_id != watched)
            co_return done();
        // With a request shown, only completed or handed_off withdraw it; any other status keeps
        // it waiting.
        if (m_context) {
            // The sender gave up (timed out, cancelled, saved) or another device took the roast.
            if (status == live_status::completed)
                withdraw(withdrawal::sender_gave_up);
            else if (status == live_status::handed_off)
                withdraw(withdrawal::claimed_elsewhere);
            co_return done();
        }
        // Pending with no request yet means the sender has still to send its context. Any other
        // status drops the session, and this round then searches anew.
        if (status == live_status::pending)
            co_return done();
        forget();
    }

    const auto user_id = m_options.user_id ? m_options.user_id() : std::nullopt;
    if (!user_id)
        co_return done();
    const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
    // Sessions older than now minus the stale interval are skipped; with the default of 120 s,
    // anything untouched for two minutes.
    const auto found = co_await m_table.newest_open(*user_id, now.addSecs(-m_options.timing.stale.count()));
    // The receiver is gone, so done() is not called either.
    if (!self)
        co_return;
    // Searching, the watched session or the answered set may have changed during the await, so all
    // are checked again.
    if (found && !m_session && !m_answered.contains(found->session_id) && isSearching())
        watch(*found);
    done();
}

void HandoffReceiver::watch(const LiveSession &session)
{
    m_session = session;
    m_channel = handoff_channel(session.session_id);
    m_realtime.join(m_channel);
}

void HandoffReceiver::on_broadcast(const QString &channel, const QString &event, const QJsonObject &payload)
{
    // Broadcasts on other channels, or when no session is watched, are ignored.
    if (channel != m_channel || !m_session)
        return;
    const bool receiving = m_roasting.handoff().mode == HandoffMode::receiving;
    // A context is ignored while receiving or claiming, so a repeated one cannot disturb an
    // adopted roast. A new context restarts chunk collection and empties the buffers.
    if (event == QStringLiteral("handoff_context")) {
        if (receiving || m_accepting)
            return;
        auto context = HandoffContext::from_json(from_qt_json(payload));
        if (!context || context->session_id() != m_session->session_id)
            return;
        m_context = std::move(context);
        m_chunks.clear();
        m_later_points.clear();
        m_later_events.clear();
        m_later_controls.clear();
        Q_EMIT pendingChanged();
    } else if (event == QStringLiteral("handoff_data")) {
        // add() returns false for malformed or disagreeing chunks, so pendingChanged fires only on
        // real progress.
        if (m_context && !receiving && m_chunks.add(from_qt_json(payload)))
            Q_EMIT pendingChanged();
    } else if (event == QStringLiteral("data_point")) {
        const auto point = handoff_point_from_json(from_qt_json(payload));
        if (!point)
            return;
        // While receiving, points go straight to the store and reset the silence clock. Before
        // that, they are kept only once a request exists; otherwise they are dropped.
        if (receiving) {
            m_last_point = QDateTime::currentDateTimeUtc();
            set_silent(false);
            m_roasting.addHandedOverPoint(*point);
        } else if (m_context)
            m_later_points.push_back(*point);
    } else if (event == QStringLiteral("roast_event")) {
        const auto roast_event = handoff_roast_event_from_json(from_qt_json(payload));
        if (!roast_event)
            return;
        if (receiving)
            m_roasting.addHandedOverEvent(*roast_event);
        else if (m_context)
            m_later_events.push_back(*roast_event);
    } else if (event == QStringLiteral("control_change")) {
        const auto control = handoff_control_event_from_json(from_qt_json(payload));
        if (!control)
            return;
        if (receiving)
            m_roasting.addHandedOverControl(*control);
        else if (m_context)
            m_later_controls.push_back(*control);
    }
}

void HandoffReceiver::accept()
{
    if (!canAccept())
        return;
    // Blocks reject, context replacement and search rounds until the claim answers.
    m_accepting = true;
    QCoro::connect(accept_flow(), this, [] {});
}

QCoro::Task<void> HandoffReceiver::accept_flow()
{
    QPointer<HandoffReceiver> self = this;
    // Captured before the await so that the request can be checked to be the same one afterwards.
    const QString session_id = m_context->session_id();
    // Several devices may show the request; the first whose claim changes the row takes the roast.
    const bool won = co_await m_table.claim(session_id);
    if (!self)
        co_return;
    m_accepting = false;
    // The request may have been withdrawn or replaced while the claim was out.
    if (!m_context || m_context->session_id() != session_id)
        co_return;
    if (!won) {
        withdraw(withdrawal::claimed_elsewhere);
        co_return;
    }

    const HandoffContext context = *m_context;
    HandedOverRoast roast;
    roast.session_id = session_id.toStdString();
    roast.session = context.session;
    roast.data_offset = context.data_offset;
    roast.elapsed_time = context.elapsed_time;
    roast.first_crack_time = context.first_crack_time;
    roast.points = m_chunks.points();
    roast.events = m_chunks.events();
    roast.control_events = m_chunks.control_events();
    // The claim took a while: a roast recorded here meanwhile stays, and the sender keeps its own.
    if (auto adopted = m_roasting.adoptHandedOverRoast(roast); !adopted.ok()) {
        send_ack(false);
        withdraw(refusal_translation_key(adopted.error()));
        co_return;
    }
    // What the other device recorded after the transfer, in the order it came.
    for (const auto &point : m_later_points)
        m_roasting.addHandedOverPoint(point);
    for (const auto &event : m_later_events)
        m_roasting.addHandedOverEvent(event);
    for (const auto &control : m_later_controls)
        m_roasting.addHandedOverControl(control);
    // The profile and curve are applied only when they are objects and the matching hook is set.
    if (context.profile.is_object() && m_options.select_profile)
        m_options.select_profile(context.profile);
    if (context.reference_curve.is_object() && m_options.load_reference)
        m_options.load_reference(context.reference_curve);
    // The merged settings replace the local ones only when the merge succeeds.
    if (auto settings = merge_event_settings(m_roasting.state().event_settings(), context.event_settings);
        settings.ok())
        m_roasting.setEventSettings(settings.value());

    // The ack goes out before the mode switch; the sender turns to monitoring on it.
    send_ack(true);
    m_roasting.setHandoff(HandoffState{HandoffMode::receiving, m_channel, 0, context.source_device});
    // Starting the silence clock at acceptance keeps the first beat from flagging silence at once.
    m_last_point = QDateTime::currentDateTimeUtc();
    m_silent = false;
    m_follow.start();
    // Only the request and its buffers go; m_session and m_channel stay so that follow() can keep
    // watching them.
    m_context.reset();
    m_chunks.clear();
    m_later_points.clear();
    m_later_events.clear();
    m_later_controls.clear();
    Q_EMIT pendingChanged();
}

void HandoffReceiver::reject()
{
    // Only a shown request with no claim in flight can be rejected. Its session joins m_answered
    // so that later rounds skip it.
    if (!m_context || m_accepting)
        return;
    send_ack(false);
    m_answered.insert(m_session->session_id);
    forget();
    Q_EMIT pendingChanged();
}

void HandoffReceiver::send_ack(bool accepted)
{
    QJsonObject ack;
    ack.insert(QStringLiteral("accepted"), accepted);
    m_realtime.send(m_channel, QStringLiteral("handoff_ack"), ack);
}

QCoro::Task<void> HandoffReceiver::follow()
{
    // m_following keeps beats from overlapping while a status query is out.
    if (m_following || m_roasting.handoff().mode != HandoffMode::receiving || !m_session)
        co_return;
    m_realtime.send(m_channel, QStringLiteral("handoff_heartbeat"), QJsonObject{});
    // For example, with the 10000 ms default, a last point 12 s ago flags silence; the next point
    // clears it in on_broadcast.
    if (m_last_point.msecsTo(QDateTime::currentDateTimeUtc()) > m_options.timing.sender_silence.count())
        set_silent(true);
    QPointer<HandoffReceiver> self = this;
    const QString watched = m_session->session_id;
    m_following = true;
    const auto status = co_await m_table.status_of(watched);
    if (!self)
        co_return;
    m_following = false;
    // The session or the mode may have changed during the await.
    if (!m_session || m_session->session_id != watched || m_roasting.handoff().mode != HandoffMode::receiving)
        co_return;
    // Completed while this device records from the handoff means the sender ended the session.
    if (status == live_status::completed && m_roasting.state().session().is_recording_from(RoastSource::handoff)) {
        // The sender took the roast back: it stores it, and this copy stops here.
        qInfo("[handoff:receiver] the sender took the roast back");
        m_roasting.stopRoasting();
    }
}

void HandoffReceiver::set_silent(bool silent)
{
    // The signal fires only on a change, not on every beat.
    if (silent == m_silent)
        return;
    m_silent = silent;
    qInfo("[handoff:receiver] sender %s", silent ? "silent" : "sending again");
    Q_EMIT senderSilenceChanged(silent);
}

void HandoffReceiver::close()
{
    // Acts only while receiving. It marks the session completed, which the sender's watch reads as
    // the receiver having ended the roast.
    if (m_roasting.handoff().mode != HandoffMode::receiving)
        return;
    m_follow.stop();
    set_silent(false);
    if (m_session)
        QCoro::connect(m_table.set_status(m_session->session_id, live_status::completed), this, [](bool) {});
    forget();
    // Resets the store's handoff state to a default-constructed HandoffState.
    m_roasting.setHandoff(HandoffState{});
}

void HandoffReceiver::withdraw(const QString &reason)
{
    // Recorded so that later rounds never offer this session again.
    if (m_session)
        m_answered.insert(m_session->session_id);
    // The signals fire only if a request was shown; otherwise this is a quiet forget().
    const bool had_request = m_context.has_value();
    forget();
    if (had_request) {
        qInfo().noquote() << "[handoff:receiver] request withdrawn:" << reason;
        Q_EMIT pendingChanged();
        Q_EMIT withdrawn(reason);
    }
}

void HandoffReceiver::forget()
{
    // Leaves only a channel that was set; clearing it makes on_broadcast ignore everything.
    if (!m_channel.isEmpty())
        m_realtime.leave(m_channel);
    m_channel.clear();
    m_session.reset();
    m_context.reset();
    m_chunks.clear();
    m_later_points.clear();
    m_later_events.clear();
    m_later_controls.clear();
}

}  // namespace quelvane::ui
