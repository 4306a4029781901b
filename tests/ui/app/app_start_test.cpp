/*
 * Starts the built desktop application as a separate process in a private temporary home,
 * offscreen, and checks how it behaves at start-up. The cases cover link hand-over through a local
 * socket in the runtime directory, recovery after a killed instance, handing a log to a running
 * instance, headless PDF reports, and writing a desktop entry only on request. The fixture builds
 * the home and the environment for each test. start launches QUELVANE_APP_PATH in that home, and
 * wait_until_running probes the link socket until the application answers. The destructor kills
 * any instance still running.
 */
#include "backend/backend.h"
#include "support/temp_dir.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

/// The desktop application started in a home of its own, offscreen, with no remote service.
class AppStart : public ::testing::Test
{
protected:
    AppStart()
    {
        // Creates XDG directories under the temporary home. runtime is limited to its owner, as a
        // runtime directory must be.
        for (const char *sub : {"data", "config", "cache", "runtime"})
            QDir().mkpath(path(sub));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing these keeps the real user's remote settings and the system data and config
        // directories out of the child process.
        for (const char *name : {"QUELVANE_REMOTE_URL", "QUELVANE_REMOTE_KEY", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), path(""));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No keychain or other session service of the real user.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path("no-bus"));
        m_app.setProcessEnvironment(environment);
        // The child's stderr goes to the test's own, so its messages appear in the test output.
        // Tests that read stderr switch to SeparateChannels before starting.
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    ~AppStart() override
    {
        // A test that fails midway leaves no process behind: it is killed, with a bounded wait for
        // it to end.
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }

    // path("") gives the home itself.
    QString path(const char *sub) const { return QString::fromStdString((m_home / sub).string()); }
    QString desktop_entry() const { return path("data") + QStringLiteral("/applications/org.quelvane.Scope.desktop"); }

    void start(const QStringList &arguments) { m_app.start(QStringLiteral(QUELVANE_APP_PATH), arguments); }

    /// A second start of the application in the same home, as a file manager would make it.
    static void start_second(QProcess &second, const QProcess &first, const QStringList &arguments)
    {
        // Using the first start's environment means both share the runtime directory and its link
        // socket.
        second.setProcessEnvironment(first.processEnvironment());
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(QUELVANE_APP_PATH), arguments);
    }

    /// True once the application's event loop runs: its link channel has read a link and hung up,
    /// which it does only from the loop, after every start-up step.
    bool wait_until_running()
    {
        // Retries for up to 30 s. Each try connects with a 200 ms timeout and sends one recovery
        // link line. It counts as success only when the application hangs up within 5 s.
        const QString channel = path("runtime") + QStringLiteral("/quelvane-scope-link");
        return QTest::qWaitFor(
            [&] {
                QLocalSocket socket;
                socket.connectToServer(channel);
                if (!socket.waitForConnected(200))
                    return false;
                socket.write("quelvane-scope://auth/recovery#type=recovery\n");
                return socket.waitForDisconnected(5000);
            },
            30000);
    }

    quelvane::test::TempDir m_home;
    QProcess m_app;
};

TEST_F(AppStart, AnOrdinaryStartWritesNoDesktopEntryIntoTheHome)
{
    start({});
    ASSERT_TRUE(wait_until_running());
    // Without --register-url-handler, neither the entry nor the applications directory appears.
    EXPECT_FALSE(QFile::exists(desktop_entry()));
    EXPECT_FALSE(QDir(path("data") + QStringLiteral("/applications")).exists());
}

TEST_F(AppStart, AfterACrashTheNextStartReceivesTheLinksAgain)
{
    start({});
    ASSERT_TRUE(wait_until_running());
    m_app.kill();  // leaves its socket and its lock behind
    ASSERT_TRUE(m_app.waitForFinished(5000));
    // Passes only if the new start serves the link channel despite the stale socket left by the
    // kill.
    start({});
    EXPECT_TRUE(wait_until_running());
}

TEST_F(AppStart, ALogOpenedWhileTheApplicationRunsIsImportedByTheRunningInstance)
{
    // Separate channels let the test read the first instance's stderr for the import message.
    m_app.setProcessChannelMode(QProcess::SeparateChannels);
    start({});
    ASSERT_TRUE(wait_until_running());
    const QString log = QStringLiteral(QUELVANE_ANALYZE_LOGS "/roast_c.alog");
    QProcess second;
    start_second(second, m_app, {log});
    // Handing the log over is all the second start does: it leaves at once, the first one imports it.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    QByteArray output;
    // The first instance must print this line with the log's path. Its stderr is gathered across
    // tries because a line can arrive in pieces.
    const QByteArray imported = "[Reference] Importing file: " + log.toUtf8();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            output += m_app.readAllStandardError();
            return output.contains(imported);
        },
        20000))
        << output.constData();
    // The first instance must still be running after the hand-over.
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

TEST_F(AppStart, AReportIsWrittenWithoutAWindowAndAMissingBatchIsAnError)
{
    {
        // A batch in the database the application will open.
        Backend backend;
        // Seeds the database in data/quelvane-scope, where the application looks. The backend goes
        // out of scope before the application starts.
        ASSERT_TRUE(backend.set_up(m_home / "data" / "quelvane-scope").ok());
        const Json insert = {{"request",
                              {{"sql", "INSERT INTO roast_sessions (id, start_time, name, bean_name, charge_weight, "
                                       "drop_weight) VALUES ('b-7', '2026-12-16T09:00:00Z', 'Batch seven', 'Kenya AA', "
                                       "1200, 1020)"},
                               {"params", Json::array()}}}};
        ASSERT_TRUE(backend.commands().call("db_execute", insert).get().ok());
    }
    m_app.setProcessChannelMode(QProcess::SeparateChannels);
    // The home is the working directory. A report run without --out is named after its id there,
    // which is what the last check looks for.
    m_app.setWorkingDirectory(path(""));
    const QString out = path("") + QStringLiteral("/batch seven.pdf");
    start({QStringLiteral("--report"), QStringLiteral("b-7"), QStringLiteral("--out"), out});
    ASSERT_TRUE(m_app.waitForFinished(60000));
    EXPECT_EQ(m_app.exitCode(), 0) << m_app.readAllStandardError().constData();
    QFile pdf(out);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // Only the PDF signature at the start of the file is checked.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");

    start({QStringLiteral("--report"), QStringLiteral("no-such-batch")});
    ASSERT_TRUE(m_app.waitForFinished(60000));
    // An unknown id gives exit code 1 and an error that names the id, and no file named after it
    // is written.
    EXPECT_EQ(m_app.exitCode(), 1);
    EXPECT_TRUE(m_app.readAllStandardError().contains("no batch with id \"no-such-batch\""));
    EXPECT_FALSE(QFile::exists(path("") + QStringLiteral("/no-such-batch.pdf")));
}

TEST_F(AppStart, TheRegistrationOptionWritesTheDesktopEntryForThisBuild)
{
    start({QStringLiteral("--register-url-handler")});
    ASSERT_TRUE(wait_until_running());
    QFile entry(desktop_entry());
    // The entry can appear after the event loop is already running, so it is polled for up to 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry.exists(); }, 5000));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // canonicalFilePath resolves links. The Exec line must therefore hold the resolved path,
    // quoted, followed by %U for URLs.
    const QString executable = QFileInfo(QStringLiteral(QUELVANE_APP_PATH)).canonicalFilePath();
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"%1\" %U").arg(executable))) << qUtf8Printable(text);
    // Registers both .alog files and the quelvane-scope scheme.
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=application/x-artisan-alog;x-scheme-handler/quelvane-scope;")))
        << qUtf8Printable(text);
}

}  // namespace
}  // namespace quelvane::ui
