/*
 * Tests GeneralSettingsStore over a LocalStorage in a temporary directory with a clock the tests
 * can move, and DeviceStore on its own. The settings tests cover defaults stamped by the clock,
 * merging partial JSON into the record, persisting it so a new store reads it back, the theme
 * signal, and the fallback to defaults when the stored file is unreadable; the device test follows
 * status, error and probe fields through their setters.
 */
#include "services/local_storage.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QSignalSpy>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

class GeneralSettingsStoreTest : public ::testing::Test
{
protected:
    quelvane::test::TempDir dir;
    LocalStorage storage{QString::fromStdString(dir.path().string())};
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0, 250), Qt::UTC);
    // The clock reads now through this on each call, so a test moves time by changing now before
    // the call that stamps.
    GeneralSettingsStore::Clock clock = [this] { return now; };
};

TEST_F(GeneralSettingsStoreTest, StartsWithTheDefaultsStampedNow)
{
    GeneralSettingsStore store(storage, clock);
    GeneralSettings expected;
    expected.updatedAt = QStringLiteral("2026-03-01T08:30:00.250Z");
    EXPECT_EQ(store.settings(), expected);
    // to_json gives each phase as an object with min, max and color.
    EXPECT_EQ(to_json(store.settings()).at("dryingPhase"), (Json{{"min", 30.0}, {"max", 160.0}, {"color", "#4ade80"}}));
}

TEST_F(GeneralSettingsStoreTest, SetMergesStampsPersistsAndAnnouncesTheTheme)
{
    GeneralSettingsStore store(storage, clock);
    QSignalSpy theme(&store, &GeneralSettingsStore::themeModeChanged);
    // One minute on, so updatedAt shows that set stamps with the clock's time at the call.
    now = now.addSecs(60);

    // The partial maillardPhase merges into the current phase: only max changes, while min and
    // color stay.
    store.set(Json{{"themeMode", "light"}, {"startDelaySeconds", 8}, {"maillardPhase", {{"max", 195}}},
                   {"weightUnit", 7}, {"unknownKey", true}});

    EXPECT_EQ(store.settings().themeMode, QStringLiteral("light"));
    EXPECT_EQ(store.settings().startDelaySeconds, 8);
    EXPECT_EQ(store.settings().maillardPhase, (PhaseRange{160, 195, QStringLiteral("#d4a017")}));
    EXPECT_EQ(store.settings().weightUnit, QStringLiteral("kg"));  // wrong type: ignored
    EXPECT_EQ(store.settings().updatedAt, QStringLiteral("2026-03-01T08:31:00.250Z"));
    ASSERT_EQ(theme.size(), 1);

    // A second store over the same storage reads back what set persisted.
    GeneralSettingsStore reloaded(storage, clock);
    EXPECT_EQ(reloaded.settings(), store.settings());

    store.set(Json{{"startDelaySeconds", 3}});
    EXPECT_EQ(theme.size(), 1);  // the theme did not change
    // reset returns to the defaults, startDelaySeconds 5 and theme system, so the theme signal
    // fires a second time.
    store.reset();
    EXPECT_EQ(store.settings().startDelaySeconds, 5);
    EXPECT_EQ(theme.size(), 2);
}

TEST_F(GeneralSettingsStoreTest, AnUnreadableStoredRecordGivesTheDefaults)
{
    // A valid record is written first so the file exists; its contents are then replaced with text
    // that is not JSON.
    ASSERT_TRUE(storage.set(GeneralSettingsStore::storage_key, Json{{"themeMode", "light"}}));
    QFile file(storage.directory() + QStringLiteral("/quelvane-general-settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not json");
    file.close();
    GeneralSettingsStore store(storage, clock);
    EXPECT_EQ(store.settings().themeMode, QStringLiteral("system"));
}

TEST(DeviceStore, StatusErrorAndProbeFollowTheirRules)
{
    DeviceStore store;
    QSignalSpy status(&store, &DeviceStore::statusChanged);

    // setError moves the status to error and keeps the message; a later setStatus clears the
    // message, and each of the two changes emits statusChanged.
    store.setError(QStringLiteral("serial_connect timed out after 15s"));
    EXPECT_EQ(store.status(), DeviceStore::error);
    EXPECT_EQ(store.errorMessage(), QStringLiteral("serial_connect timed out after 15s"));
    store.setStatus(DeviceStore::connecting);
    EXPECT_FALSE(store.errorMessage());
    EXPECT_EQ(status.size(), 2);

    store.startProbe();
    EXPECT_EQ(store.probeStatus(), QStringLiteral("probing"));
    store.setProbeResult(Json{{"status", "ready"}, {"detail", "CPU in RUN"}, {"latencyMs", 12}});
    EXPECT_EQ(store.probeStatus(), QStringLiteral("ready"));
    EXPECT_EQ(store.probeDetail(), QStringLiteral("CPU in RUN"));
    EXPECT_EQ(store.probeLatency(), 12.0);
    // A new probe clears the detail and latency of the last one.
    store.startProbe();
    EXPECT_FALSE(store.probeDetail());
    EXPECT_FALSE(store.probeLatency());
    store.resetProbe();
    EXPECT_EQ(store.probeStatus(), QStringLiteral("unknown"));
}

}  // namespace
}  // namespace quelvane::ui
