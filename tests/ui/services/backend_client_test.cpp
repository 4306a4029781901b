/*
 * Checks BackendClient over an in-process Backend. Awaited commands resume on the interface thread
 * whichever worker answers, and a bad or unknown command fails. Event subscriptions receive only
 * their own name, in publish order, on the receiver's thread, and stop once released or once the
 * receiver is destroyed. `backend` is declared before `client` because the client is built from
 * its command and event channels.
 */
#include "backend/backend.h"
#include "support/await.h"
#include "services/backend_client.h"

#include <QCoreApplication>
#include <QThread>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvane::ui {
namespace {

class BackendClientTest : public ::testing::Test
{
protected:
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
};

TEST_F(BackendClientTest, CommandResultsAndFailuresArriveOnTheInterfaceThread)
{
    const auto status = test::wait(client.ai_model_status());
    ASSERT_TRUE(status.ok()) << status.error().text;
    EXPECT_TRUE(status.value().is_object());

    // An empty object is rejected, and the error text names the command.
    const auto bad = test::wait(client.ai_recommend_profile(Json::object()));
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().text.find("ai_recommend_profile"), std::string::npos) << bad.error().text;

    // The upper-case spelling of a known command is not accepted.
    const auto unknown = test::wait(client.call(QStringLiteral("AI_MODEL_STATUS")));
    EXPECT_FALSE(unknown.ok());

    // The coroutine resumed on this thread, whichever worker answered.
    QThread *resumed_on = nullptr;
    // The coroutine lambda is invoked at once, and the resulting task is awaited to completion.
    test::wait([&]() -> QCoro::Task<void> {
        (void)co_await client.ai_model_status();
        resumed_on = QThread::currentThread();
    }());
    EXPECT_EQ(resumed_on, QCoreApplication::instance()->thread());
}

TEST_F(BackendClientTest, EventsArriveInOrderOnTheInterfaceThreadForTheirNameOnly)
{
    QObject receiver;
    std::vector<int> seen;
    bool off_thread = false;
    auto subscription = client.subscribe(QStringLiteral("roasting:data"), &receiver, [&](const Json &payload) {
        off_thread |= QThread::currentThread() != receiver.thread();
        seen.push_back(payload.at("n").get<int>());
    });

    for (int n = 0; n < 50; ++n) {
        backend.events().publish("roasting:data", Json{{"n", n}});
        // Interleaved status events carry -1, so any that leaked in would break the order check
        // below.
        backend.events().publish("roasting:status", Json{{"n", -1}});
    }
    // flush pushes the published events out toward the subscribers.
    backend.events().flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 50; }, 5000));
    for (int n = 0; n < 50; ++n)
        EXPECT_EQ(seen[static_cast<std::size_t>(n)], n);
    EXPECT_FALSE(off_thread);
}

TEST_F(BackendClientTest, AReleasedSubscriptionOrADestroyedReceiverGetsNothingMore)
{
    int released_calls = 0;
    int destroyed_calls = 0;
    int witness_calls = 0;
    QObject stays;
    auto released = client.subscribe(QStringLiteral("roasting:status"), &stays, [&](const Json &) { ++released_calls; });
    // `witness` shares a receiver with `released`, so its count proves when a delivery has
    // actually happened.
    auto witness = client.subscribe(QStringLiteral("roasting:status"), &stays, [&](const Json &) { ++witness_calls; });
    auto receiver = std::make_unique<QObject>();
    auto orphaned = client.subscribe(QStringLiteral("roasting:status"), receiver.get(), [&](const Json &) { ++destroyed_calls; });

    // Published and queued for this thread, but not yet delivered when both are cut off.
    backend.events().publish("roasting:status", Json::object());
    backend.events().flush();
    // Both cut-offs happen after the flush but before this thread's event loop runs the queued
    // deliveries.
    released.release();
    receiver.reset();
    EXPECT_FALSE(released.active());

    // Once the witness has seen the first event, the other two would have seen it too had they not
    // been cut off. A second round checks that later events also stay away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return witness_calls == 1; }, 5000));
    backend.events().publish("roasting:status", Json::object());
    backend.events().flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return witness_calls == 2; }, 5000));
    EXPECT_EQ(released_calls, 0);
    EXPECT_EQ(destroyed_calls, 0);
}

}  // namespace
}  // namespace quelvane::ui
