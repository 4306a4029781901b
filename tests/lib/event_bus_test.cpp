/*
 * Tests EventBus, which delivers published events to subscribed listeners without making publish
 * wait for them; flush waits until what was published has been delivered. The cases cover delivery
 * order, a listener that blocks, a subscription released from another thread and from inside its
 * own callback, and a listener that throws.
 */
#include "lib/event_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace quelvane {
namespace {

TEST(EventBus, DeliversEveryEventInPublicationOrder)
{
    EventBus bus;
    std::vector<int> seen;
    auto subscription = bus.subscribe([&](const Event &event) { seen.push_back(event.payload.get<int>()); });
    for (int i = 0; i < 500; ++i)
        bus.publish("test:n", i);
    // Delivery runs apart from publish, so flush is needed before seen can be read.
    bus.flush();
    ASSERT_EQ(seen.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(EventBus, PublishingDoesNotWaitForASlowListener)
{
    EventBus bus;
    std::promise<void> release;
    auto released = release.get_future().share();
    // Each delivery blocks until release, so a quick return from 100 publishes shows that publish
    // only queues the event.
    auto subscription = bus.subscribe([released](const Event &) { released.wait(); });

    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        bus.publish("test:n", i);
    // The listener is still blocked on the first event; every publish has returned regardless.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Release comes before flush, which would otherwise wait on the blocked listener for ever.
    release.set_value();
    bus.flush();
}

TEST(EventBus, AReleasedSubscriptionIsNeverCalledAgain)
{
    EventBus bus;
    std::atomic<int> calls{0};
    auto subscription = bus.subscribe([&](const Event &) {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::thread publisher([&] {
        for (int i = 0; i < 200; ++i)
            bus.publish("test:n", i);
    });
    // Lets some events arrive first, so the release happens mid-stream while the publisher is
    // still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    subscription.release();
    // No call may start once release has returned, so the count read now must equal the final one.
    const int after_release = calls.load();
    publisher.join();
    bus.flush();
    EXPECT_EQ(calls.load(), after_release);
}

TEST(EventBus, AListenerMayReleaseItselfWhileBeingCalled)
{
    EventBus bus;
    int calls = 0;
    EventBus::Subscription subscription;
    // Releasing from inside the callback must not deadlock, and the second event must not reach
    // the listener, so calls ends at 1.
    subscription = bus.subscribe([&](const Event &) {
        ++calls;
        subscription.release();
    });
    bus.publish("test:a", 1);
    bus.publish("test:b", 2);
    bus.flush();
    EXPECT_EQ(calls, 1);
}

TEST(EventBus, AThrowingListenerDoesNotStopDelivery)
{
    EventBus bus;
    int delivered = 0;
    // The exception from this listener must not keep the next one from receiving both events.
    auto bad = bus.subscribe([](const Event &) { throw std::runtime_error("listener failure"); });
    auto good = bus.subscribe([&](const Event &) { ++delivered; });
    bus.publish("test:a", 1);
    bus.publish("test:b", 2);
    bus.flush();
    EXPECT_EQ(delivered, 2);
}

}  // namespace
}  // namespace quelvane
