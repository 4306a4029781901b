#pragma once

#include "lib/command_registry.h"
#include "lib/event_bus.h"
#include "lib/json.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quelvane::ui {

/// The interface layer's only door to the back end: named commands (awaitable, answered on the
/// interface thread) and named events (delivered on the interface thread in publication order).
class BackendClient : public QObject
{
    Q_OBJECT

public:
    /// Keeps one event listener alive; releasing it (or destroying it) unsubscribes, and a released
    /// subscription is never called again, not even for events already on their way.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription &&) noexcept = default;
        Subscription &operator=(Subscription &&other) noexcept;
        ~Subscription() { release(); }

        void release();
        bool active() const { return m_relay != nullptr; }

    private:
        friend class BackendClient;
        EventBus::Subscription m_bus;
        std::unique_ptr<QObject> m_relay;
    };

    using EventHandler = std::function<void(const Json &payload)>;

    BackendClient(const CommandRegistry &commands, EventBus &events, QObject *parent = nullptr);

    /// Calls any registered command by name; the outcome is the JSON result or the failure text.
    QCoro::Task<CallOutcome> call(QString name, Json arguments = Json::object());

    /// `ai_recommend_profile` with its `request` object.
    QCoro::Task<CallOutcome> ai_recommend_profile(Json request);
    /// `ai_model_status`.
    QCoro::Task<CallOutcome> ai_model_status();

    /// Calls `handler` for every event named `name`, on the thread of `context`, until the returned
    /// subscription is released or `context` is destroyed.
    [[nodiscard]] Subscription subscribe(const QString &name, QObject *context, EventHandler handler);
    /// The command registry itself, for writers that run commands off the interface thread.
    const CommandRegistry &commands() const { return m_commands; }

private:
    const CommandRegistry &m_commands;
    EventBus &m_events;
};

}  // namespace quelvane::ui
