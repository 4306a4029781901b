/*
 * Tests RemoteConfig::load, which builds the remote-service address and client key from a JSON
 * settings file and the process environment, and configured(), which decides whether any remote
 * service is used. The first test writes a settings file, then lays environment variables over it.
 * The second sets only environment variables, with an empty file path, to fix which plain-http
 * hosts count as this computer.
 */
#include "services/remote_config.h"
#include "support/temp_dir.h"

#include <QFile>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

TEST(RemoteConfig, ComesFromTheSettingsFileWithTheEnvironmentWinning)
{
    quelvane::test::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "remote-service.json").string());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"url": "https://project.example.co/", "clientKey": "file-key"})");
    out.close();

    // An empty environment keeps the real variables of the test process out of the result.
    QProcessEnvironment none;
    const RemoteConfig from_file = RemoteConfig::load(none, file);
    EXPECT_TRUE(from_file.configured());
    // The trailing slash from the file is dropped from the stored address.
    EXPECT_EQ(from_file.base_url.toString(), QStringLiteral("https://project.example.co"));
    EXPECT_EQ(from_file.client_key, QStringLiteral("file-key"));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUELVANE_REMOTE_KEY"), QStringLiteral("env-key"));
    // Only the key is overridden here; the address still comes from the file.
    EXPECT_EQ(RemoteConfig::load(environment, file).client_key, QStringLiteral("env-key"));

    // Nothing configured, or an address that is not http(s): no remote service at all.
    EXPECT_FALSE(RemoteConfig::load(none, file + QStringLiteral(".missing")).configured());
    // A file: URL is refused although a key is set, so the service stays unconfigured.
    environment.insert(QStringLiteral("QUELVANE_REMOTE_URL"), QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(RemoteConfig::load(environment, file).configured());
}

TEST(RemoteConfig, PlainHttpIsAcceptedOnlyForThisComputer)
{
    struct Case
    {
        const char *url;
        bool accepted;
    };
    // Accepted plain-http hosts are any 127.x address, "localhost" in any letter case and [::1];
    // names that merely begin with a loopback form, and private or link-local addresses, are
    // refused.
    const Case cases[] = {
        {"https://project.example.co", true},
        {"http://127.0.0.1:54321", true},
        {"http://127.8.9.10:54321", true},
        {"http://localhost:54321/", true},
        {"http://LocalHost:54321", true},
        {"http://[::1]:54321", true},
        {"http://project.example.co", false},
        {"http://192.168.1.20:8000", false},
        {"http://[fe80::1]:8000", false},
        {"http://127.0.0.1.example.co", false},
        {"http://localhost.example.co", false},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QUELVANE_REMOTE_URL"), QString::fromLatin1(c.url));
        environment.insert(QStringLiteral("QUELVANE_REMOTE_KEY"), QStringLiteral("key"));
        const RemoteConfig config = RemoteConfig::load(environment, QString());
        EXPECT_EQ(config.configured(), c.accepted) << c.url;
        // refusal is empty when accepted and otherwise holds the insecure-address message id.
        EXPECT_EQ(config.refusal, c.accepted ? QString() : QStringLiteral("settings:account.insecureAddress")) << c.url;
    }
    // A configuration built in code is held to the same rule.
    EXPECT_FALSE((RemoteConfig{QUrl(QStringLiteral("http://project.example.co")), QStringLiteral("key")}.configured()));
}

}  // namespace
}  // namespace quelvane::ui
