#include "services/link_relay.h"

#include "support/qt_printers.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

TEST(LinkRelay, ASecondInstanceHandsItsResetLinkToTheRunningOne)
{
    const QString name = QStringLiteral("quelvane-test-") + QUuid::createUuid().toString(QUuid::Id128);
    LinkRelay running(name);
    LinkRelay second(name);
    EXPECT_FALSE(second.forward(QUrl(QStringLiteral("quelvane-scope://auth/recovery#type=recovery")), 200));

    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &LinkRelay::linkReceived);
    // Only links of the application's own scheme are taken: the first one sent is dropped.
    ASSERT_TRUE(second.forward(QUrl(QStringLiteral("https://example.com/#type=recovery"))));
    const QUrl link(QStringLiteral("quelvane-scope://auth/recovery#access_token=a&type=recovery"));
    ASSERT_TRUE(second.forward(link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).toUrl(), link);
}

}  // namespace
}  // namespace quelvane::ui
