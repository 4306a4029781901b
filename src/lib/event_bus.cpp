/*
 * A single delivery thread pops queued events and calls each listener with the mutex released,
 * while publish only appends under the lock. One condition variable signals new events, the end of
 * each listener call and each delivered event, and unsubscribe and flush wait on it. Subscriptions
 * reach the bus through a weak pointer to a shared slot, which the destructor drops after joining
 * the thread, so releasing a subscription after the bus is gone does nothing.
 */
#include "lib/event_bus.h"

#include "lib/log.h"
#include "lib/thread_name.h"

#include <exception>
#include <vector>

namespace quelvane {

// The moved-from subscription is left with id 0, so its destructor releases nothing.
EventBus::Subscription::Subscription(Subscription &&other) noexcept
    : m_bus(std::move(other.m_bus)), m_id(std::exchange(other.m_id, 0))
{
}

EventBus::Subscription &EventBus::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        release();
        m_bus = std::move(other.m_bus);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void EventBus::Subscription::release()
{
    if (m_id == 0)
        return;
    // Locking fails once the destructor has reset m_self, so a subscription that outlives the bus
    // only clears itself.
    if (auto bus = m_bus.lock())
        (*bus)->unsubscribe(m_id);
    m_id = 0;
    m_bus.reset();
}

EventBus::EventBus() : m_self(std::make_shared<EventBus *>(this))
{
    m_delivery_thread = std::thread([this] {
        set_current_thread_name("qv-events");
        deliver();
    });
}

EventBus::~EventBus()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // The thread returns only when the queue is empty, so events already queued are still
    // delivered before the join ends.
    m_delivery_thread.join();
    m_self.reset();
}

void EventBus::publish(std::string name, Json payload)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Event{std::move(name), std::move(payload)});
        ++m_published;
    }
    m_changed.notify_all();
}

EventBus::Subscription EventBus::subscribe(Listener listener)
{
    std::lock_guard lock(m_mutex);
    const auto id = m_next_id++;
    m_listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
    return Subscription(m_self, id);
}

void EventBus::unsubscribe(std::uint64_t id)
{
    std::unique_lock lock(m_mutex);
    m_listeners.erase(id);
    // A listener that releases itself from inside its own call must not wait for that call.
    if (std::this_thread::get_id() == m_delivery_thread_id)
        return;
    // Erasing first means this listener is never started again; the wait then lasts only until a
    // call already under way returns.
    m_changed.wait(lock, [&] { return m_delivering_id != id; });
}

void EventBus::flush()
{
    std::unique_lock lock(m_mutex);
    // The count is taken now, so later events are not waited for: with 5 published and 3
    // delivered, this waits for two more.
    const auto target = m_published;
    if (std::this_thread::get_id() == m_delivery_thread_id)
        return;
    m_changed.wait(lock, [&] { return m_delivered >= target || m_stopping; });
}

void EventBus::deliver()
{
    std::unique_lock lock(m_mutex);
    m_delivery_thread_id = std::this_thread::get_id();
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;  // stopping with nothing left to deliver
        Event event = std::move(m_queue.front());
        m_queue.pop_front();

        // Snapshot the listener ids; each is looked up again before its call so that one released
        // meanwhile is skipped.
        std::vector<std::uint64_t> ids;
        ids.reserve(m_listeners.size());
        for (const auto &[id, _] : m_listeners)
            ids.push_back(id);

        for (auto id : ids) {
            auto it = m_listeners.find(id);
            if (it == m_listeners.end())
                continue;
            // The copied shared pointer keeps the listener alive while it runs unlocked, even if
            // it is erased meanwhile.
            auto listener = it->second;
            m_delivering_id = id;
            lock.unlock();
            try {
                (*listener)(event);
            } catch (const std::exception &e) {
                Log::warn("[events] listener of \"" + event.name + "\" failed: " + e.what());
            } catch (...) {
                Log::warn("[events] listener of \"" + event.name + "\" failed");
            }
            lock.lock();
            m_delivering_id = 0;
            m_changed.notify_all();
        }
        // Counted only after every listener has had the event, which is what flush waits for.
        ++m_delivered;
        m_changed.notify_all();
    }
}

}  // namespace quelvane
