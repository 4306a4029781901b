#include "services/backend_client.h"

#include <QFutureWatcher>
#include <QPromise>

#include <QCoro/QCoroSignal>

#include <mutex>

namespace quelvane::ui {
namespace {

// Lives on the receiving thread. Listeners on the bus thread post to it only while it exists: its
// destructor takes the gate's lock, so a post never races with destruction, and deleting it drops
// every event already posted to it.
class EventRelay : public QObject
{
public:
    struct Gate
    {
        std::mutex mutex;
        EventRelay *target = nullptr;
    };

    EventRelay(QObject *context, BackendClient::EventHandler handler)
        : m_gate(std::make_shared<Gate>()), m_handler(std::move(handler))
    {
        moveToThread(context->thread());
        m_gate->target = this;
        // The relay dies with its context, so a destroyed receiver gets nothing.
        connect(context, &QObject::destroyed, this, [this] { disarm(); });
    }

    ~EventRelay() override { disarm(); }

    std::shared_ptr<Gate> gate() const { return m_gate; }

    static void post(const std::shared_ptr<Gate> &gate, const Json &payload)
    {
        std::lock_guard lock(gate->mutex);
        if (gate->target == nullptr)
            return;
        EventRelay *relay = gate->target;
        QMetaObject::invokeMethod(
            relay, [relay, payload] { relay->deliver(payload); }, Qt::QueuedConnection);
    }

private:
    void disarm()
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->target = nullptr;
    }

    void deliver(const Json &payload)
    {
        bool armed = false;
        {
            std::lock_guard lock(m_gate->mutex);
            armed = m_gate->target == this;
        }
        if (armed)
            m_handler(payload);
    }

    std::shared_ptr<Gate> m_gate;
    BackendClient::EventHandler m_handler;
};

}  // namespace

BackendClient::Subscription &BackendClient::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        release();
        m_bus = std::move(other.m_bus);
        m_relay = std::move(other.m_relay);
    }
    return *this;
}

void BackendClient::Subscription::release()
{
    // Stop the bus first so nothing new is posted, then drop what was posted but not yet delivered.
    m_bus.release();
    m_relay.reset();
}

BackendClient::BackendClient(const CommandRegistry &commands, EventBus &events, QObject *parent)
    : QObject(parent), m_commands(commands), m_events(events)
{
}

QCoro::Task<CallOutcome> BackendClient::call(QString name, Json arguments)
{
    auto promise = std::make_shared<QPromise<CallOutcome>>();
    QFuture<CallOutcome> future = promise->future();
    promise->start();

    // The watcher lives on this thread, so the coroutine resumes here whichever worker replied.
    QFutureWatcher<CallOutcome> watcher;
    watcher.setFuture(future);
    m_commands.call(name.toStdString(), std::move(arguments), [promise](CallOutcome outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    if (!future.isFinished())
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);

    if (future.resultCount() == 0)
        co_return CommandFailure{"Command " + name.toStdString() + " ended without a reply"};
    // The result can be large (a list of thousands of rows): move it out rather than copy it.
    co_return future.takeResult();
}

QCoro::Task<CallOutcome> BackendClient::ai_recommend_profile(Json request)
{
    return call(QStringLiteral("ai_recommend_profile"), Json{{"request", std::move(request)}});
}

QCoro::Task<CallOutcome> BackendClient::ai_model_status()
{
    return call(QStringLiteral("ai_model_status"));
}

BackendClient::Subscription BackendClient::subscribe(const QString &name, QObject *context, EventHandler handler)
{
    auto relay = std::make_unique<EventRelay>(context, std::move(handler));
    Subscription subscription;
    subscription.m_bus = m_events.subscribe(
        [wanted = name.toStdString(), gate = relay->gate()](const Event &event) {
            if (event.name == wanted)
                EventRelay::post(gate, event.payload);
        });
    subscription.m_relay = std::move(relay);
    return subscription;
}

}  // namespace quelvane::ui
