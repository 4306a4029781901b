#pragma once

#include "lib/json.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quelvane {

/// One published event: an area, a colon and a name ("roasting:data"), and its JSON payload.
struct Event
{
    std::string name;
    Json payload;
};

/// Where back-end threads publish their events. Publishing never waits for listeners.
class EventPublisher
{
public:
    virtual ~EventPublisher() = default;
    virtual void publish(std::string name, Json payload) = 0;
};

/// Delivers published events to every listener, in publication order, on one delivery thread
/// that the bus owns; a publisher only appends to a queue.
class EventBus final : public EventPublisher
{
public:
    using Listener = std::function<void(const Event &)>;

    /// Keeps a listener subscribed; releasing it unsubscribes. Once `release()` (or the destructor)
    /// has returned, the listener is never called again.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        ~Subscription() { release(); }

        void release();

    private:
        friend class EventBus;
        Subscription(std::weak_ptr<EventBus *> bus, std::uint64_t id) : m_bus(std::move(bus)), m_id(id) {}

        std::weak_ptr<EventBus *> m_bus;
        std::uint64_t m_id = 0;
    };

    EventBus();
    ~EventBus() override;

    EventBus(const EventBus &) = delete;
    EventBus &operator=(const EventBus &) = delete;

    void publish(std::string name, Json payload) override;
    [[nodiscard]] Subscription subscribe(Listener listener);

    /// Waits until every event published so far has been delivered (tests and orderly shut-down).
    void flush();

private:
    void unsubscribe(std::uint64_t id);
    void deliver();

    std::shared_ptr<EventBus *> m_self;  // subscriptions hold it weakly, so they may outlive the bus
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Event> m_queue;
    std::map<std::uint64_t, std::shared_ptr<Listener>> m_listeners;
    std::uint64_t m_next_id = 1;
    std::uint64_t m_delivering_id = 0;  // listener being called right now, 0 when none
    std::uint64_t m_published = 0;
    std::uint64_t m_delivered = 0;
    bool m_stopping = false;
    std::thread::id m_delivery_thread_id;
    std::thread m_delivery_thread;
};

}  // namespace quelvane
