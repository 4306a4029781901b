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

    QProcessEnvironment none;
    const RemoteConfig from_file = RemoteConfig::load(none, file);
    EXPECT_TRUE(from_file.configured());
    EXPECT_EQ(from_file.base_url.toString(), QStringLiteral("https://project.example.co"));
    EXPECT_EQ(from_file.client_key, QStringLiteral("file-key"));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUELVANE_REMOTE_KEY"), QStringLiteral("env-key"));
    EXPECT_EQ(RemoteConfig::load(environment, file).client_key, QStringLiteral("env-key"));

    // Nothing configured, or an address that is not http(s): no remote service at all.
    EXPECT_FALSE(RemoteConfig::load(none, file + QStringLiteral(".missing")).configured());
    environment.insert(QStringLiteral("QUELVANE_REMOTE_URL"), QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(RemoteConfig::load(environment, file).configured());
}

}  // namespace
}  // namespace quelvane::ui
