/*
 * Tests the channel that lets a second launch pass a link or a file to the instance already
 * running, over a local socket named by a path. Each test makes one LinkRelay that listens and
 * others that only forward to the same name, then polls a QSignalSpy on the listener with
 * QTest::qWaitFor to see what arrived. Names are unique per run, either a UUID or a path in a
 * fresh temporary directory, so runs never reach each other's channel. A helper recreates the
 * socket file a crashed listener leaves behind, so taking over that channel can be checked.
 */
#include "services/link_relay.h"
#include "support/temp_dir.h"

#include "support/qt_printers.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quelvane::ui {
namespace {

// A link in the application's own scheme, with a token in its fragment, for the tests that only
// need some accepted link to travel.
const QUrl reset_link(QStringLiteral("quelvane-scope://auth/recovery#access_token=a&type=recovery"));

// What a crashed instance leaves behind: a bound socket file that nobody listens on.
bool leave_stale_socket(const QString &path)
{
    // No listen() follows the bind, so the path exists on disk but every connect to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    // Copies at most one byte less than sun_path holds, so the zero-initialised address keeps its
    // terminating null; a longer path is cut short instead of overrunning the field.
    std::memcpy(address.sun_path, native.constData(), std::min<size_t>(native.size(), sizeof address.sun_path - 1));
    // Binding is what creates the socket file, and closing the descriptor below leaves that file
    // in place.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

TEST(LinkRelay, ASecondInstanceHandsItsResetLinkToTheRunningOne)
{
    // Id128 yields the bare hex digits, giving a name no other run uses.
    const QString name = QStringLiteral("quelvane-test-") + QUuid::createUuid().toString(QUuid::Id128);
    LinkRelay running(name);
    LinkRelay second(name);
    // With nobody listening yet, forward reports failure instead of blocking; the second argument
    // bounds how long it tries.
    EXPECT_FALSE(second.forward(QUrl(QStringLiteral("quelvane-scope://auth/recovery#type=recovery")), 200));

    // The spy is made after listen, so it only sees what is forwarded from here on.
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

TEST(LinkRelay, ALogOpenedInASecondInstanceReachesTheRunningOneAsAPath)
{
    quelvane::test::TempDir dir;
    // A full socket path rather than a bare name lets each test own its channel inside its
    // temporary directory.
    const QString name = QString::fromStdString((dir / "relay").string());
    LinkRelay running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy files(&running, &LinkRelay::fileReceived);
    QSignalSpy links(&running, &LinkRelay::linkReceived);

    // The space and the "#" would be mangled or read as a fragment if the URL were passed as text;
    // the path has to come back exactly as given.
    const QString log = QStringLiteral("/home/roaster/Roasts/Kenya AA #2.alog");
    ASSERT_TRUE(LinkRelay(name).forward(QUrl::fromLocalFile(log)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !files.empty(); }, 5000));
    EXPECT_EQ(files.at(0).at(0).toString(), log);
    // A file URL is reported only as a path, never as a link.
    EXPECT_TRUE(links.empty());
}

TEST(LinkRelay, TheChannelLivesWhereOnlyTheUserCanReachIt)
{
    // Checks the real default location: its directory must exist, belong to the current user and
    // give group and others no permission bits.
    const QFileInfo channel(LinkRelay::default_name());
    const QFileInfo directory(channel.absolutePath());
    ASSERT_TRUE(directory.isDir()) << qUtf8Printable(directory.filePath());
    EXPECT_EQ(directory.ownerId(), ::getuid());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(directory.permissions() & others) << qUtf8Printable(directory.filePath());
}

TEST(LinkRelay, ASecondInstanceThatCannotListenLeavesTheRunningOnesChannelAlone)
{
    quelvane::test::TempDir dir;
    const QString name = QString::fromStdString((dir / "relay").string());
    LinkRelay running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy to_running(&running, &LinkRelay::linkReceived);

    LinkRelay second(name);
    QSignalSpy to_second(&second, &LinkRelay::linkReceived);
    // listen fails while a live instance holds the name; the forward below proves the failed
    // attempt left the running socket reachable.
    EXPECT_FALSE(second.listen());

    ASSERT_TRUE(LinkRelay(name).forward(reset_link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !to_running.empty(); }, 5000));
    EXPECT_TRUE(to_second.empty());
}

TEST(LinkRelay, AChannelLeftByACrashedInstanceIsTakenOver)
{
    quelvane::test::TempDir dir;
    const QString name = QString::fromStdString((dir / "relay").string());
    // If the helper failed there would be no stale file, and the takeover below would prove
    // nothing.
    ASSERT_TRUE(leave_stale_socket(name));
    ASSERT_TRUE(QFileInfo::exists(name));
    // A stale file refuses connections, so forwarding fails within its short wait.
    EXPECT_FALSE(LinkRelay(name).forward(reset_link, 200));

    LinkRelay fresh(name);
    // listen succeeds although the file exists, so a socket that nobody answers on is replaced.
    ASSERT_TRUE(fresh.listen());
    QSignalSpy received(&fresh, &LinkRelay::linkReceived);
    ASSERT_TRUE(LinkRelay(name).forward(reset_link));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
}

}  // namespace
}  // namespace quelvane::ui
