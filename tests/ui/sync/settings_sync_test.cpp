/*
 * Tests how the settings stores' saved row reaches the remote general_settings table through
 * SettingsSync, comes back from it, and how the General screen's sync button reports the result.
 * SettingsSyncTest wires real stores over a temporary storage directory, a loopback fake remote
 * service, auth and table clients, and the library's owner record, and gives the sync a claim
 * callback that forwards to that owner. Each test changes settings through the stores, calls
 * settle() so the saves and any pushes finish, and then checks the fake service's request log and
 * stored rows. GeneralSyncButtonTest instead builds a whole Shell and clicks the real button.
 */
#include "sync/settings_sync.h"

#include "screens/settings/general_section.h"
#include "services/auth_client.h"
#include "services/local_storage.h"
#include "services/remote_table_client.h"
#include "services/session_vault.h"
#include "shell/shell.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "stores/settings_row_sync.h"
#include "support/await.h"
#include "support/fake_remote_service.h"
#include "support/library_fixture.h"
#include "sync/settings_record.h"
#include "sync/sync_owner.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::FakeRemoteService;
using test::wait;
using Outcome = SettingsSync::Outcome;

/// The settings stores over a real database, the remote service on loopback, and the library's real
/// owner record.
class SettingsSyncTest : public test::LibraryFixture
{
protected:
    // Members are built in their declaration order, which puts service before auth (auth reads its
    // config) and the three stores before row and sync, which hold references to them.
    SettingsSyncTest()
        : storage(QString::fromStdString((dir.path() / "storage").string())),
          general(storage, clock),
          chart(storage),
          roasting(general, storage, nullptr),
          row(general, chart, roasting, client.get(), 60'000),
          auth(service.config(), vault),
          tables(auth),
          owner(*client),
          sync({general, chart, roasting, row}, auth, tables,
               [this](QString id) { return owner.claim(std::move(id)); }, translator)
    {
        // The account id is kept so seeded records can be stamped with it and pushed ones checked
        // against it.
        user = service.add_user(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"));
        // Starting row and settling here finishes the start-up save before any test runs, so a
        // test's request log starts with its own traffic.
        wait(row.start());
        settle();
    }

    void sign_in()
    {
        // An ASSERT in a void helper returns only from the helper: a failed sign-in is reported,
        // but the calling test goes on.
        ASSERT_TRUE(wait(auth.sign_in(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"))).ok());
    }

    /// Lets the saves (and the pushes after them) under way finish.
    void settle()
    {
        // The spy exists before the first wait, so a save emitted meanwhile is caught; the loop
        // ends only after a full 200 ms window with no saved signal.
        QSignalSpy saved(&row, &SettingsRowSync::saved);
        while (saved.wait(200)) {
        }
        // Saves can start pushes, so this waits up to 5 s for the last one to end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sync.pushing(); }, 5000));
    }

    // Only non-GET requests count, so the reads a manual sync makes are not taken for writes.
    std::vector<FakeRemoteService::LoggedRequest> writes() const
    {
        std::vector<FakeRemoteService::LoggedRequest> out;
        for (const auto &request : service.requests_to(QStringLiteral("general_settings")))
            if (request.method != "GET")
                out.push_back(request);
        return out;
    }

    // With no remote row this gives an empty object, whose fields then read as empty or zero.
    QJsonObject remote_row() const
    {
        const QJsonArray rows = service.rows(QStringLiteral("general_settings"));
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    /// A remote copy of other settings, stamped `updated_at`.
    void seed_remote(const QString &updated_at)
    {
        // Every value differs from the local defaults, so a pull is visible: the Pulled case
        // checks fahrenheit, 9, line width 4 and fcTemp 201.
        GeneralSettings other;
        other.temperatureUnit = QStringLiteral("fahrenheit");
        other.startDelaySeconds = 9;
        other.updatedAt = updated_at;
        QJsonObject record = settings_remote_record(other, Json{{"appearance", {{"lineWidth", 4}}}},
                                                    Json{{"fcTemp", 201}}, user);
        // Set after the record is built so the stored text is exactly the form the case passes in.
        record.insert(QStringLiteral("updated_at"), updated_at);
        service.seed(QStringLiteral("general_settings"), {record});
    }

    FakeRemoteService service;
    LocalStorage storage;
    GeneralSettingsStore general;
    ChartSettingsStore chart;
    RoastingStore roasting;
    SettingsRowSync row;
    MemorySessionVault vault;
    AuthClient auth;
    RemoteTableClient tables;
    SyncOwner owner;
    SettingsSync sync;
    QString user;
};

TEST_F(SettingsSyncTest, ASavedChangeIsPushedAsTheRemoteRecord)
{
    sign_in();
    // The start-up's own save sent nothing: nothing syncs at start-up.
    EXPECT_TRUE(service.requests_to(QStringLiteral("general_settings")).empty());

    // A fresh instant 60 s on, which the pushed record's updated_at must equal.
    now = now.addSecs(60);
    general.set(Json{{"temperatureUnit", "fahrenheit"}, {"autoSaveSession", true}});
    settle();
    // Exactly one write for the one save; its query names user_id as the conflict key, one remote
    // record per account.
    ASSERT_EQ(writes().size(), 1U);
    EXPECT_EQ(writes().front().query, QStringLiteral("on_conflict=user_id"));
    const QJsonObject stored = remote_row();
    EXPECT_EQ(stored[QStringLiteral("user_id")].toString(), user);
    EXPECT_EQ(stored[QStringLiteral("temperature_unit")].toString(), QStringLiteral("fahrenheit"));
    EXPECT_EQ(stored[QStringLiteral("auto_save_session")], QJsonValue(true));
    // Neither value was set here: they show the other stores' defaults travel in the same record.
    EXPECT_EQ(stored[QStringLiteral("maillard_phase")].toObject()[QStringLiteral("max")].toDouble(), 190);
    EXPECT_EQ(stored[QStringLiteral("event_settings")].toObject()[QStringLiteral("fcTemp")].toDouble(), 195);
    EXPECT_TRUE(stored[QStringLiteral("chart_settings")].toObject().contains(QStringLiteral("measurementAxis")));
    EXPECT_EQ(parse_instant(stored[QStringLiteral("updated_at")].toString()), now);
    EXPECT_EQ(wait(owner.owner()), user) << "the first push claims the library";

    // The record reads back as the settings it came from.
    const SettingsRow back = settings_from_remote(stored);
    // The whole general settings struct is compared with what the remote record parses back to.
    GeneralSettings expected = general.settings();
    EXPECT_EQ(back.general, expected);
}

// The row's instant stands for everything it holds: a chart change that left it alone would look
// older than the remote copy and never reach another installation.
TEST_F(SettingsSyncTest, AChartChangeReachesTheRemoteCopyWithALaterInstant)
{
    sign_in();
    now = now.addSecs(60);
    general.set(Json{{"autoSaveSession", true}});
    settle();
    const QString first = remote_row()[QStringLiteral("updated_at")].toString();

    now = now.addSecs(60);
    chart.setAppearance(Json{{"lineWidth", 5}});
    // The chart change is flushed through row before settling; the strict GT check below fails if
    // the row's instant stayed at the first push.
    row.flush();
    settle();
    const QJsonObject stored = remote_row();
    EXPECT_EQ(stored[QStringLiteral("chart_settings")].toObject()[QStringLiteral("appearance")].toObject()[QStringLiteral("lineWidth")].toInt(), 5);
    EXPECT_GT(parse_instant(stored[QStringLiteral("updated_at")].toString()), parse_instant(first));
}

TEST_F(SettingsSyncTest, WithAutoSyncOffOrSignedOutASaveSendsNothing)
{
    // Signed out, this save must not reach the service.
    general.set(Json{{"autoSaveSession", true}});  // nobody signed in
    settle();
    sign_in();
    // Turning auto sync off is itself a save; with the flag off, neither it nor the next save may
    // push.
    general.set(Json{{"autoSyncEnabled", false}});
    settle();
    general.set(Json{{"startDelaySeconds", 7}});
    settle();
    EXPECT_TRUE(wait(sync.push())) << "a push that auto sync holds back is not a failure";
    EXPECT_TRUE(service.requests_to(QStringLiteral("general_settings")).empty());
    // The claim happens only with a push, so the library stays unowned.
    EXPECT_EQ(wait(owner.owner()), QString()) << "nothing sent, nothing claimed";
}

TEST_F(SettingsSyncTest, ManualSyncPullsPushesOrLeavesAlone)
{
    sign_in();
    // The fixture's start value; every case's remote instant is compared with it.
    const QString local = general.settings().updatedAt;  // 2026-03-01T08:30:00.250Z
    struct Case
    {
        const char *name;
        std::optional<QString> remote_updated_at;  // none: no remote copy
        Outcome outcome;
    };
    // The instants come in the forms the service and older rows write; only their order counts.
    const Case cases[] = {
        {"no remote copy", std::nullopt, Outcome::Pushed},
        {"remote later", QStringLiteral("2026-03-01T08:30:00.251+00:00"), Outcome::Pulled},
        {"remote earlier", QStringLiteral("2026-03-01 08:30:00"), Outcome::Pushed},
        {"the same instant in another form", QStringLiteral("2026-03-01T09:30:00.25+01:00"), Outcome::UpToDate},
    };
    // Each case resets the local settings, empties the remote table, seeds it if needed and clears
    // the log, so cases do not see each other's rows or requests.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Auto sync off: no push after this save races the case's remote copy. A manual sync
        // still sends: it is the user's explicit request.
        general.replace([&] {
            // Only these two fields are set, so the temperature unit stays the default celsius
            // that the Pushed case reads back.
            GeneralSettings s;
            s.autoSyncEnabled = false;
            s.updatedAt = local;
            return s;
        }());
        settle();
        // Removes every remote row whatever its owner.
        service.tables().remove_where(QStringLiteral("general_settings"), [](const QJsonObject &) { return true; });
        if (c.remote_updated_at)
            seed_remote(*c.remote_updated_at);
        service.clear_log();

        const SettingsSync::Report report = wait(sync.sync());
        // Lets a pull's local save, and any push it could start, finish before writes() is
        // checked.
        settle();
        // Traced: no copy gives Pushed; .251 is 1 ms after .250 so Pulled; the space form reads as
        // 08:30:00 UTC, 250 ms earlier, so Pushed; 09:30:00.25+01:00 is 08:30:00.250Z, so
        // UpToDate.
        EXPECT_EQ(report.outcome, c.outcome) << qPrintable(report.error);
        const QJsonObject stored = remote_row();
        switch (c.outcome) {
        case Outcome::Pushed:
            EXPECT_EQ(stored[QStringLiteral("temperature_unit")].toString(), QStringLiteral("celsius"));
            EXPECT_EQ(parse_instant(stored[QStringLiteral("updated_at")].toString()), parse_instant(local));
            break;
        case Outcome::Pulled:
            EXPECT_EQ(general.settings().temperatureUnit, QStringLiteral("fahrenheit"));
            EXPECT_EQ(general.settings().startDelaySeconds, 9);
            EXPECT_EQ(chart.settings().appearance.lineWidth, 4);
            // One pulled record updates all three stores.
            EXPECT_EQ(roasting.state().event_settings().fc_temp, 201);
            // Kept with the remote instant in the one stored form, locally too; nothing sent back.
            EXPECT_EQ(general.settings().updatedAt, QStringLiteral("2026-03-01T08:30:00.251Z"));
            EXPECT_EQ(select("SELECT updated_at FROM general_settings")[0]["updated_at"], "2026-03-01T08:30:00.251Z");
            EXPECT_TRUE(writes().empty());
            // The pulled instant was stored locally, so a second sync finds both sides equal.
            EXPECT_EQ(wait(sync.sync()).outcome, Outcome::UpToDate) << "pulled, then in step";
            break;
        case Outcome::UpToDate:
            EXPECT_TRUE(writes().empty());
            EXPECT_EQ(stored[QStringLiteral("temperature_unit")].toString(), QStringLiteral("fahrenheit"));
            break;
        // No case expects Failed; it is listed so the switch names every outcome.
        case Outcome::Failed:
            break;
        }
    }
}

TEST_F(SettingsSyncTest, ManualSyncFailsWithAReason)
{
    // Nobody is signed in yet.
    SettingsSync::Report report = wait(sync.sync());
    EXPECT_EQ(report.outcome, Outcome::Failed);
    EXPECT_EQ(report.error, QStringLiteral("Not authenticated"));

    sign_in();
    // The service's message, markup included, becomes the report's error verbatim.
    service.fail_next({"GET", QStringLiteral("general_settings")}, 1, 500,
                      QJsonObject{{QStringLiteral("code"), QStringLiteral("XX000")}, {QStringLiteral("message"), QStringLiteral("<b>down</b>")}});
    report = wait(sync.sync());
    EXPECT_EQ(report.outcome, Outcome::Failed);
    EXPECT_EQ(report.error, QStringLiteral("<b>down</b>"));

    // The GET now succeeds and there is no remote copy, so the sync goes on to push; failing the
    // POST tests that half.
    service.fail_next({"POST", QStringLiteral("general_settings")}, 1, 503, QJsonObject{{QStringLiteral("message"), QStringLiteral("busy")}});
    report = wait(sync.sync());
    EXPECT_EQ(report.outcome, Outcome::Failed) << "a push that failed is not \"saved to server\"";
    EXPECT_EQ(report.error, QStringLiteral("busy"));
    EXPECT_FALSE(sync.syncing());
}

TEST_F(SettingsSyncTest, AnotherAccountsLibraryIsNeitherPushedNorPulled)
{
    // The library is claimed before this account signs in.
    ASSERT_TRUE(wait(owner.claim(QStringLiteral("someone-else"))));
    sign_in();
    // A far later remote copy would be pulled if ownership were not checked first.
    seed_remote(QStringLiteral("2030-01-01T00:00:00Z"));
    service.clear_log();

    now = now.addSecs(60);
    general.set(Json{{"autoSaveSession", true}});
    settle();
    const SettingsSync::Report report = wait(sync.sync());
    EXPECT_EQ(report.outcome, Outcome::Failed);
    EXPECT_EQ(report.error, translator.t(QString::fromLatin1(SyncOwner::refusal_key)));
    EXPECT_NE(report.error, QString::fromLatin1(SyncOwner::refusal_key)) << "the refusal has a text";
    // Not even a GET is made: the refusal comes before any request.
    EXPECT_TRUE(service.requests_to(QStringLiteral("general_settings")).empty());
    EXPECT_EQ(general.settings().temperatureUnit, QStringLiteral("celsius"));
}

// --- the General screen -------------------------------------------------------------------------

class GeneralSyncButtonTest : public test::LibraryFixture
{
protected:
    // The Shell gets the fixture's back end, an in-memory vault, stubs that accept quitting and
    // ignore exit, and a fixed locale the expected English texts rely on.
    GeneralSyncButtonTest()
    {
        service.add_user(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"));
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / "storage").string());
        options.remote = service.config();
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = client.get();
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        shell = std::make_unique<Shell>(std::move(options));
        shell->start();
    }

    FakeRemoteService service;
    std::unique_ptr<Shell> shell;
};

TEST_F(GeneralSyncButtonTest, SyncShowsSyncingThenTheResultAsPlainText)
{
    UiContext &context = shell->context();
    GeneralSection section(context);
    auto *button = section.findChild<QPushButton *>(QStringLiteral("settingsSyncButton"));
    auto *message = section.findChild<QLabel *>(QStringLiteral("settingsSyncMessage"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Sync"));
    EXPECT_EQ(message->textFormat(), Qt::PlainText);

    // The first click is signed out, so the label must show the failure with its prefix.
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->isVisibleTo(&section); }, 5000));
    EXPECT_EQ(message->text(), QStringLiteral("Sync failed: Not authenticated"));

    ASSERT_TRUE(wait(context.auth.sign_in(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"))).ok());
    button->click();
    // Checked right after the click, before the event loop runs the request: the button shows the
    // busy text and is disabled.
    EXPECT_EQ(button->text(), QStringLiteral("Syncing..."));
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 5000));
    EXPECT_EQ(button->text(), QStringLiteral("Sync"));
    EXPECT_EQ(message->text(), QStringLiteral("Settings saved to server"));
    // The sync left exactly one remote row.
    EXPECT_EQ(service.rows(QStringLiteral("general_settings")).size(), 1);
    // The text goes after a while; a sync started meanwhile shows its own for the full time.
    auto *timer = section.findChild<QTimer *>(QStringLiteral("settingsSyncMessageTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // The hiding timer runs with the section's own constant.
    EXPECT_EQ(timer->interval(), GeneralSection::sync_message_ms);
}

}  // namespace
}  // namespace quelvane::ui
