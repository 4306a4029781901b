/*
 * Runs the stop-and-save flow against a real back end on a temporary database. The fixture wires a
 * Backend, a BackendClient, LocalStorage, the settings, device and toast services and a translator
 * into a RoastingStore and a SessionController, with the operator, confirmation, bean list and a
 * 50 ms journal tick supplied as stubs. Tests record a roast through the store, press Stop with
 * recordClick, then drive the SaveDialog or the recovery prompt and read back what was written
 * with raw SQL through the db_query and db_execute commands. Failures are injected with database
 * triggers that raise an abort on a chosen table, and dropping the trigger lets a retry succeed.
 */
#include "backend/backend.h"
#include "data/weight_units.h"
#include "screens/roasting/recovery_prompt.h"
#include "screens/roasting/save_dialog.h"
#include "screens/roasting/session_controller.h"
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <regex>

namespace quelvane::ui {
namespace {

// Upper bound in milliseconds for every asynchronous wait in this file.
constexpr int wait_ms = 5000;

// The rows show that a decimal comma and surrounding spaces are accepted (" 0,84 " kg gives 840
// g), that an empty field is valid but carries no weight, that 0 is a valid weight, and that
// negative, non-numeric and infinite input are invalid and give no grams.
TEST(WeightFields, ShowAndReadTheSelectedUnit)
{
    struct Case
    {
        const char *text;
        WeightUnit unit;
        bool valid;
        std::optional<double> grams;
    };
    const Case cases[] = {
        {"1", WeightUnit::pounds, true, grams_per_pound},
        {"1.5", WeightUnit::kilograms, true, 1500},
        {" 0,84 ", WeightUnit::kilograms, true, 840},
        {"", WeightUnit::kilograms, true, std::nullopt},
        {"0", WeightUnit::pounds, true, 0},
        {"-1", WeightUnit::kilograms, false, std::nullopt},
        {"five", WeightUnit::kilograms, false, std::nullopt},
        {"inf", WeightUnit::kilograms, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const ParsedWeight parsed = parse_weight_field(QString::fromUtf8(c.text), c.unit);
        EXPECT_EQ(parsed.valid, c.valid) << c.text;
        ASSERT_EQ(parsed.grams.has_value(), c.grams.has_value()) << c.text;
        if (c.grams) {
            EXPECT_DOUBLE_EQ(*parsed.grams, *c.grams) << c.text;
        }
    }
    // Grams appear in the unit, never as grams in a kilogram field.
    EXPECT_EQ(weight_field_text(5000, WeightUnit::kilograms), QStringLiteral("5"));
    // 5000 g divided by grams_per_pound shows with three decimals in a pound field.
    EXPECT_EQ(weight_field_text(5000, WeightUnit::pounds), QStringLiteral("11.023"));
    // Trailing zeros are dropped: 840 g reads "0.84" and not "0.840".
    EXPECT_EQ(weight_field_text(840, WeightUnit::kilograms), QStringLiteral("0.84"));
}

// One sample per second of roast time on the live session, with the timestamp offset by 1000;
// power is 80 for the first ten seconds and 60 after.
RoastDataEvent sample(double t, double bt, double et)
{
    RoastDataEvent event;
    event.session_id = "live";
    event.timestamp = 1000 + t;
    event.bt = bt;
    event.et = et;
    event.power = t < 10 ? 80 : 60;
    return event;
}

/// A real back end on a temporary database, the roasting store and the save flow over it.
class SessionFlowTest : public ::testing::Test
{
protected:
    // Automatic detection is switched off for every event, so charge, turning point and the others
    // come only from the test's toggleEvent calls.
    SessionFlowTest()
    {
        EXPECT_TRUE(backend.set_up(dir / "data").ok());
        EventSettings manual;
        manual.auto_detect = AutoDetect{false, false, false, false, false, false};
        store.setEventSettings(manual);
    }

    // Each controller gets the same stubs: a fixed operator name; a confirm that counts questions
    // and answers with confirm_answer, which tests flip; and a bean list read from the member each
    // time it is called.
    std::unique_ptr<SessionController> make_controller()
    {
        SessionControllerOptions options;
        options.operator_name = [] { return std::optional<QString>(QStringLiteral("Mina")); };
        options.confirm = [this](const QString &, const QString &) {
            ++questions;
            return confirm_answer;
        };
        options.journal_tick = std::chrono::milliseconds(50);
        options.beans = [this] { return beans; };
        return std::make_unique<SessionController>(client, store, general, device, toasts, translator, options);
    }

    // Returns the rows, or an empty array after recording a failed expectation when the query
    // fails.
    Json query(const std::string &sql, Json params = Json::array())
    {
        auto rows = backend.commands().call("db_query", {{"request", {{"sql", sql}, {"params", params}}}}).get();
        EXPECT_TRUE(rows.ok()) << rows.error().text;
        return rows.ok() ? rows.value() : Json::array();
    }

    // The ASSERT in a void helper returns only from this helper, so the test goes on after a
    // failed statement.
    void execute(const std::string &sql)
    {
        auto done = backend.commands().call("db_execute", {{"request", {{"sql", sql}, {"params", Json::array()}}}}).get();
        ASSERT_TRUE(done.ok()) << done.error().text;
    }

    Json unfinished() { return backend.commands().call("recovery_list", Json::object()).get().value(); }

    // Starting is asynchronous here, so the helper waits until the store reports roasting.
    void start()
    {
        store.startRoasting();
        QTRY_VERIFY_WITH_TIMEOUT(store.state().is_roasting(), wait_ms);
    }

    // The range is inclusive: feed(0, 2) sends three samples, with BT 150 + t and ET 220 + t.
    void feed(int from, int to)
    {
        for (int t = from; t <= to; ++t)
            store.receive(sample(t, 150 + t, 220 + t));
    }

    /// Charge at 2 s, turning point 4 s, dry end 8 s, first crack 12 s, drop 18 s: 19 points.
    void record_roast()
    {
        start();
        feed(0, 2);
        // Each event is toggled after the sample of its second, so charge falls at t = 2.
        ASSERT_TRUE(store.toggleEvent(EventType::charge));
        feed(3, 4);
        ASSERT_TRUE(store.toggleEvent(EventType::tp));
        feed(5, 8);
        ASSERT_TRUE(store.toggleEvent(EventType::dry_end));
        feed(9, 12);
        ASSERT_TRUE(store.toggleEvent(EventType::fc_start));
        feed(13, 18);
        // First crack at 12 s and drop at 18 s give the 6 s development time checked later; 6 s
        // over the 16 s from charge to drop is the 37.5% development ratio.
        ASSERT_TRUE(store.toggleEvent(EventType::drop));
    }

    // Polls because the dialog opens only after the asynchronous stop has finished.
    SaveDialog *open_dialog()
    {
        // Null when it never opened; the caller's assertion says so.
        return QTest::qWaitFor([this] { return controller->saveDialog() != nullptr; }, wait_ms) ? controller->saveDialog()
                                                                                               : nullptr;
    }

    // Members are initialised in declaration order, so each is built from those above it: storage
    // sits inside dir, the store gets a pointer to client, and the controller comes last so
    // make_controller sees all of them.
    quelvane::test::TempDir dir;
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    LocalStorage storage{QString::fromStdString((dir / "storage").string())};
    GeneralSettingsStore general{storage};
    DeviceStore device;
    ToastService toasts;
    Translator translator{QStringLiteral("en")};
    RoastingStore store{general, storage, &client};
    // The answer the confirm stub gives; tests set it to false to decline a discard.
    bool confirm_answer = true;
    int questions = 0;
    QList<BeanChoice> beans;
    std::unique_ptr<SessionController> controller = make_controller();
};

TEST_F(SessionFlowTest, TheDialogStoresTheRoastWithWeightsInTheSelectedUnitAsGrams)
{
    struct Case
    {
        const char *unit;
        std::optional<double> profile_kg;  // the default start weight
        const char *start_text;            // null: the default left as shown
        const char *shown_start;
        const char *end_text;
        double charge_grams;
        double drop_grams;
    };
    // The kilogram row traces 1 kg to 1000 g and 0.84 kg to 840 g; the pound rows scale by
    // grams_per_pound.
    const Case cases[] = {
        {"lb", std::nullopt, "1", "", "0.8", grams_per_pound, 0.8 * grams_per_pound},
        {"kg", std::nullopt, "1", "", "0.84", 1000, 840},
        // 5 kg shows as 11.023 lb and, left alone, is stored as the 5000 g it was.
        {"lb", 5.0, nullptr, "11.023", "10", 5000, 10 * grams_per_pound},
    };
    for (const Case &c : cases) {
        // Each row repeats a whole record and save cycle, and startStandby at the end of the loop
        // readies the store for the next row.
        general.set(Json{{"weightUnit", c.unit}});
        // Cleared first so a profile from an earlier row does not carry over into this one.
        store.setLoadedProfile(std::nullopt);
        if (c.profile_kg)
            store.setLoadedProfile(LoadedProfile{"p1", "House", std::nullopt, std::nullopt, std::nullopt, c.profile_kg, std::nullopt, std::nullopt});
        record_roast();
        // A profile loaded in the middle of the roast is the one the batch records.
        store.setLoadedProfile(LoadedProfile{"p2", "Loaded late", std::nullopt, std::nullopt, std::nullopt, c.profile_kg, std::nullopt, std::nullopt});
        // Taken before Stop, so it also proves that samples fed after the stop add nothing.
        const std::size_t recorded = store.state().points().size();
        store.recordClick();  // Stop

        SaveDialog *dialog = open_dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(store.state().is_roasting());
        feed(19, 25);  // samples after the stop are not part of the roast
        EXPECT_EQ(store.state().points().size(), recorded);
        EXPECT_TRUE(controller->hasUnsavedRoast());

        auto *start_weight = dialog->findChild<QLineEdit *>(QStringLiteral("startWeight"));
        auto *end_weight = dialog->findChild<QLineEdit *>(QStringLiteral("endWeight"));
        // An empty start text means no profile weight was there to prefill the field.
        EXPECT_EQ(start_weight->text(), QString::fromUtf8(c.shown_start)) << c.unit;
        EXPECT_TRUE(end_weight->text().isEmpty());  // no expected loss to derive it from
        if (c.start_text)
            start_weight->setText(QString::fromUtf8(c.start_text));
        end_weight->setText(QString::fromUtf8(c.end_text));
        // Markup in the name must be stored exactly as typed.
        dialog->findChild<QLineEdit *>(QStringLiteral("saveName"))->setText(QStringLiteral("<b>Kenya</b> AA"));
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("saveNotes"))->setPlainText(QStringLiteral("sweet"));
        auto *level = dialog->findChild<QComboBox *>(QStringLiteral("roastLevel"));
        level->setCurrentIndex(level->findData(QStringLiteral("medium")));
        // 37.5% is the 6 s of development over the 16 s from charge to drop.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("developmentRatio"))->text(), QStringLiteral("37.5%"));

        QSignalSpy saved(controller.get(), &SessionController::batchSaved);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        // The save runs asynchronously; the batchSaved spy shows when it is done.
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, wait_ms);
        EXPECT_EQ(controller->saveDialog(), nullptr);
        EXPECT_FALSE(controller->hasUnsavedRoast());
        EXPECT_FALSE(store.state().is_stopping());

        // The saved batch's id is the first argument of batchSaved.
        const std::string id = saved.at(0).at(0).toString().toStdString();
        const Json row = query("SELECT * FROM roast_sessions WHERE id = ?1", Json::array({id})).at(0);
        EXPECT_EQ(row["name"], "<b>Kenya</b> AA");
        EXPECT_EQ(row["notes"], "sweet");
        EXPECT_EQ(row["roast_level"], "medium");
        EXPECT_EQ(row["operator"], "Mina");
        EXPECT_EQ(row["profile_id"], "p2");
        EXPECT_DOUBLE_EQ(row["charge_weight"].get<double>(), c.charge_grams) << c.unit;
        EXPECT_DOUBLE_EQ(row["drop_weight"].get<double>(), c.drop_grams) << c.unit;
        // The loss is charge minus drop in grams: in the kilogram row, 1000 − 840 = 160.
        EXPECT_DOUBLE_EQ(row["weight_loss_amount"].get<double>(), c.charge_grams - c.drop_grams) << c.unit;
        EXPECT_DOUBLE_EQ(row["development_time"].get<double>(), 6);
        EXPECT_FALSE(row["end_time"].is_null());
        EXPECT_EQ(Json::parse(row["data_points_json"].get<std::string>()).size(), recorded);
        // The five events toggled by record_roast each have a row.
        EXPECT_EQ(query("SELECT event_type FROM roast_events WHERE session_id = ?1", Json::array({id})).size(), 5u);
        EXPECT_EQ(query("SELECT phase FROM roast_phases WHERE session_id = ?1", Json::array({id})).size(), 3u);
        EXPECT_TRUE(unfinished().empty());  // the save retired the journal
        ASSERT_FALSE(toasts.toasts().empty());
        EXPECT_EQ(toasts.toasts().back().variant, QStringLiteral("success"));
        // Returns to standby so the next row can start a new roast.
        store.startStandby();
    }
}

TEST_F(SessionFlowTest, TheDialogStartsFromTheProfilesBeanAndExpectedEndWeightAndStoresTheBeanChosen)
{
    // The beans go straight into the database, and the same two are what the bean stub offers the
    // dialog.
    execute("INSERT INTO beans (id, name, origin) VALUES ('b1', 'Kochere', 'Ethiopia'), ('b2', 'Huila', 'Colombia')");
    beans = {{QStringLiteral("b1"), QStringLiteral("Kochere — Ethiopia")}, {QStringLiteral("b2"), QStringLiteral("Huila — Colombia")}};
    LoadedProfile profile;
    profile.id = "p1";
    profile.name = "Kochere light";
    profile.start_weight = 5.0;
    // A 15% expected loss on 5 kg gives the 4.25 kg end weight that the dialog prefills.
    profile.expected_weight_loss = 15;
    profile.bean_id = "b1";
    store.setLoadedProfile(profile);
    record_roast();
    store.recordClick();

    SaveDialog *dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("startWeight"))->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("endWeight"))->text(), QStringLiteral("4.25"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("lossRate"))->text(), QStringLiteral("15.0 %"));
    auto *bean = dialog->findChild<QComboBox *>(QStringLiteral("saveBean"));
    ASSERT_NE(bean, nullptr);
    EXPECT_EQ(bean->currentData().toString(), QStringLiteral("b1"));
    EXPECT_EQ(bean->count(), 3);  // none and the two beans
    // The profile's bean is only a default; the bean picked here is the one stored.
    bean->setCurrentIndex(bean->findData(QStringLiteral("b2")));

    QSignalSpy saved(controller.get(), &SessionController::batchSaved);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, wait_ms);
    const Json row = query("SELECT bean_id, bean_name, drop_weight FROM roast_sessions WHERE id = ?1",
                           Json::array({saved.at(0).at(0).toString().toStdString()})).at(0);
    EXPECT_EQ(row["bean_id"], "b2");
    // bean_name is the name from the beans table, not the combo box label with its origin.
    EXPECT_EQ(row["bean_name"], "Huila");
    // 4.25 kg is stored as 4250 g.
    EXPECT_DOUBLE_EQ(row["drop_weight"].get<double>(), 4250);
}

TEST_F(SessionFlowTest, AFailedSaveKeepsTheDialogWithRetryAndPresentsNothingAsSaved)
{
    // Auto export is switched on so the test can show that a failed save writes no log.
    general.set(Json{{"autoExportAlog", true}, {"exportDir", (dir / "logs").string()}});
    record_roast();
    store.recordClick();
    SaveDialog *dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    // The disk refuses the batch.
    execute("CREATE TRIGGER refuse_save BEFORE UPDATE OF end_time ON roast_sessions "
            "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");

    QSignalSpy saved(controller.get(), &SessionController::batchSaved);
    QSignalSpy finished(controller.get(), &SessionController::stopFinished);
    auto *save = dialog->findChild<QPushButton *>(QStringLiteral("saveButton"));
    QTest::mouseClick(save, Qt::LeftButton);
    // A failed save turns the button into Retry and keeps it enabled.
    QTRY_COMPARE_WITH_TIMEOUT(save->text(), QStringLiteral("Retry"), wait_ms);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(controller->error().contains(QStringLiteral("disk I/O error")));
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("errorText"));
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(error->text().contains(QStringLiteral("disk I/O error")));
    // The controller keeps the same dialog, with the operator's entries, for the retry.
    EXPECT_EQ(controller->saveDialog(), dialog);
    // Waits a little longer to catch any late signal before checking that none came.
    QTest::qWait(100);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(store.state().is_stopping());  // the record button still waits for this roast
    EXPECT_FALSE(std::filesystem::exists(dir / "logs"));
    for (const Toast &toast : toasts.toasts())
        EXPECT_NE(toast.variant, QStringLiteral("success"));
    const std::string id = *store.state().session_id();
    // Neither end_time nor the data points were written, so no partly saved batch is left behind.
    const Json row = query("SELECT end_time, data_points_json FROM roast_sessions WHERE id = ?1", Json::array({id}));
    EXPECT_TRUE(row.at(0)["end_time"].is_null());
    EXPECT_TRUE(row.at(0)["data_points_json"].is_null());
    EXPECT_EQ(unfinished().size(), 1u);  // still recoverable

    // With the trigger gone, a second click on the same button saves the batch, finishes the stop
    // and then writes the export.
    execute("DROP TRIGGER refuse_save");
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, wait_ms);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(query("SELECT id FROM roast_events WHERE session_id = ?1", Json::array({id})).size(), 5u);
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(dir / "logs") && !std::filesystem::is_empty(dir / "logs"),
                             wait_ms);
}

TEST_F(SessionFlowTest, AutoSaveStopsRecordingFirstIgnoresASecondStopAndExportsALogNamedByTheTime)
{
    const auto logs = dir / "logs";
    general.set(Json{{"autoSaveSession", true}, {"autoExportAlog", true},
                     {"exportDir", logs.string()}});
    // The roaster's id is stored with the batch, and its manufacturer and model appear in the
    // batch name and the log's file name.
    device.setActiveRoaster(Json{{"id", "r1"}, {"name", "Shop"}, {"manufacturer", "Acme"}, {"model", "R-5"},
                                 {"capacity", 5}});
    record_roast();
    QSignalSpy saved(controller.get(), &SessionController::batchSaved);
    // With auto save on, Stop saves at once without opening a dialog.
    store.recordClick();
    EXPECT_FALSE(store.state().is_roasting());
    EXPECT_TRUE(store.state().is_stopping());
    const std::size_t recorded = store.state().points().size();
    feed(19, 21);
    store.recordClick();  // a second Stop while the first is saving
    // The second Stop does not move the store to standby, and samples fed meanwhile are not
    // recorded.
    EXPECT_FALSE(store.state().is_standby());
    EXPECT_EQ(store.state().points().size(), recorded);

    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, wait_ms);
    EXPECT_EQ(controller->saveDialog(), nullptr);
    // Waits again to show that the second Stop did not lead to a second save.
    QTest::qWait(100);
    EXPECT_EQ(saved.count(), 1);
    const Json rows = query("SELECT name, roaster_id FROM roast_sessions WHERE end_time IS NOT NULL");
    ASSERT_EQ(rows.size(), 1u);
    // The automatic name is the model followed by the date and the time to the minute.
    EXPECT_TRUE(std::regex_match(rows[0]["name"].get<std::string>(),
                                 std::regex(R"(R-5 \d{4}-\d{2}-\d{2}_\d{2}:\d{2})")))
        << rows[0]["name"];
    EXPECT_EQ(rows[0]["roaster_id"], "r1");

    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(logs) && !std::filesystem::is_empty(logs), wait_ms);
    // Each exported file is named by date and time, then manufacturer and model, with the .alog
    // extension.
    for (const auto &entry : std::filesystem::directory_iterator(logs))
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), std::regex(R"(\d{8}_\d{6}_Acme_R-5\.alog)")))
            << entry.path();

    // An export that cannot be written is a warning naming the file; the batch stays saved.
    general.set(Json{{"exportDir", "/proc/no-such-dir"}});
    // A second roast with an export folder that cannot be created: the batch still counts as
    // saved, and the last toast is a warning that names the folder.
    store.startStandby();
    record_roast();
    store.recordClick();
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, wait_ms);
    QTRY_VERIFY_WITH_TIMEOUT(!toasts.toasts().empty() && toasts.toasts().back().variant == QStringLiteral("warning"),
                             wait_ms);
    EXPECT_TRUE(toasts.toasts().back().message.contains(QStringLiteral("/proc/no-such-dir/")))
        << toasts.toasts().back().message.toStdString();
    EXPECT_EQ(query("SELECT id FROM roast_sessions WHERE end_time IS NOT NULL").size(), 2u);
}

TEST_F(SessionFlowTest, AReplayedRoastIsSavedAsABatchUnderItsReplayId)
{
    general.set(Json{{"autoSaveSession", true}});
    QSignalSpy saved(controller.get(), &SessionController::batchSaved);
    // Recording a replay uses the replay's id as the session id, so the fed events must carry that
    // id too.
    ASSERT_TRUE(store.startReplayRecording("replay-guji").ok());
    for (int t = 0; t <= 12; ++t) {
        RoastDataEvent event = sample(t, 150 + t, 220 + t);
        event.session_id = "replay-guji";
        store.receive(event);
    }
    // Only charge is marked here; the save still goes through without the other events.
    ASSERT_TRUE(store.toggleEvent(EventType::charge));
    store.recordClick();
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, wait_ms);
    EXPECT_EQ(saved.at(0).at(0).toString(), QStringLiteral("replay-guji"));
    const Json row = query("SELECT start_time, data_points_json FROM roast_sessions WHERE id = 'replay-guji'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_FALSE(row[0]["start_time"].is_null());
    EXPECT_FALSE(row[0]["data_points_json"].is_null());
    // No step of the replay save may report an error.
    for (const Toast &toast : toasts.toasts())
        EXPECT_NE(toast.variant, QStringLiteral("error")) << toast.message.toStdString();
}

TEST_F(SessionFlowTest, DiscardAsksFirstThenDeletesTheRecording)
{
    record_roast();
    const std::string id = *store.state().session_id();
    store.recordClick();
    SaveDialog *dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    auto *discard = dialog->findChild<QPushButton *>(QStringLiteral("discardButton"));

    // A declined confirmation asks once and leaves the dialog open with nothing deleted.
    confirm_answer = false;
    QTest::mouseClick(discard, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(controller->saveDialog(), dialog);

    // Once confirmed, the stop finishes, the session row is deleted and no unfinished journal is
    // left.
    confirm_answer = true;
    QSignalSpy finished(controller.get(), &SessionController::stopFinished);
    QTest::mouseClick(discard, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, wait_ms);
    EXPECT_EQ(controller->saveDialog(), nullptr);
    EXPECT_TRUE(query("SELECT id FROM roast_sessions WHERE id = ?1", Json::array({id})).empty());
    EXPECT_TRUE(unfinished().empty());
    EXPECT_FALSE(store.state().is_stopping());
}

TEST_F(SessionFlowTest, TheJournalKeepsUpAndAnUnfinishedRecordingIsRecoveredOrDiscarded)
{
    std::vector<std::string> ids;
    for (int roast = 0; roast < 2; ++roast) {
        record_roast();
        ids.push_back(*store.state().session_id());
        // Recorded points reach the database while the roast goes on.
        QTRY_VERIFY_WITH_TIMEOUT(unfinished().size() == ids.size() &&
                                     unfinished().back()["points"] == store.state().points().size(),
                                 wait_ms);
        // The application goes away mid-roast: nothing is saved or stopped.
        controller.reset();
        store.startStandby();
        controller = make_controller();
    }
    const Json list = unfinished();
    ASSERT_EQ(list.size(), 2u);
    // The last journaled time is 18, the last sample of record_roast.
    EXPECT_EQ(list[0]["lastTime"], 18);

    // offerRecovery is a coroutine; waitFor runs the event loop until it completes.
    QCoro::waitFor(controller->offerRecovery());
    RecoveryPrompt *prompt = controller->recoveryPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->remaining(), 2);
    QSignalSpy recovered(controller.get(), &SessionController::batchSaved);
    // Recovering saves the batch, emits batchSaved and leaves one entry in the prompt.
    QCoro::waitFor(prompt->recover(QString::fromStdString(ids[0])));
    EXPECT_EQ(recovered.count(), 1);
    EXPECT_EQ(prompt->remaining(), 1);
    ASSERT_FALSE(toasts.toasts().empty());
    const Json row = query("SELECT name, recovered, end_time, data_points_json, development_time FROM roast_sessions "
                           "WHERE id = ?1",
                           Json::array({ids[0]}))
                         .at(0);
    // The toast names the batch by the name it was stored under.
    EXPECT_TRUE(toasts.toasts().back().message.contains(QString::fromStdString(row["name"].get<std::string>())));
    EXPECT_EQ(row["recovered"], 1);
    EXPECT_FALSE(row["end_time"].is_null());
    // All 19 journaled points come back, and the development time is computed again from the
    // events: 18 − 12 = 6.
    EXPECT_EQ(Json::parse(row["data_points_json"].get<std::string>()).size(), 19u);
    EXPECT_DOUBLE_EQ(row["development_time"].get<double>(), 6);

    // QPointer turns null if the prompt is deleted, so the final wait holds whether the prompt is
    // closed or destroyed.
    QPointer<RecoveryPrompt> watched = prompt;
    // A declined discard keeps the entry.
    confirm_answer = false;
    QCoro::waitFor(prompt->discard(QString::fromStdString(ids[1])));
    EXPECT_EQ(prompt->remaining(), 1);
    confirm_answer = true;
    QCoro::waitFor(prompt->discard(QString::fromStdString(ids[1])));
    EXPECT_TRUE(unfinished().empty());
    EXPECT_TRUE(query("SELECT id FROM roast_sessions WHERE id = ?1", Json::array({ids[1]})).empty());
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull() || !watched->isVisible(), wait_ms);

    // Nothing left: no prompt the next time.
    controller = make_controller();
    QCoro::waitFor(controller->offerRecovery());
    EXPECT_EQ(controller->recoveryPrompt(), nullptr);
}

TEST_F(SessionFlowTest, AFailedStartLeavesTheWorkspaceInStandby)
{
    // The trigger refuses the insert that creates a session, so starting fails.
    execute("CREATE TRIGGER refuse_start BEFORE INSERT ON roast_sessions BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    store.startStandby();
    store.startRoasting();
    QTRY_VERIFY_WITH_TIMEOUT(!toasts.toasts().empty(), wait_ms);
    EXPECT_EQ(toasts.toasts().back().variant, QStringLiteral("error"));
    EXPECT_FALSE(store.state().is_roasting());
    EXPECT_TRUE(store.state().is_standby());
    // A failed start leaves no roast for the controller to save.
    EXPECT_FALSE(controller->hasUnsavedRoast());
}

}  // namespace
}  // namespace quelvane::ui

namespace quelvane::ui {
namespace {

TEST_F(SessionFlowTest, AJournalThatStopsReachingTheDatabaseIsShownOnceAndItsReturnToo)
{
    start();
    feed(0, 3);
    // feed(0, 3) sends four samples, and all four reach the journal before the fault.
    QTRY_VERIFY_WITH_TIMEOUT(!unfinished().empty() && unfinished()[0]["points"] == 4, wait_ms);
    // From here every journal write fails until the trigger is dropped.
    execute("CREATE TRIGGER refuse_journal BEFORE INSERT ON recording_journal_chunks "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Counts error toasts so the test can show the failure is reported only once.
    const auto errors = [this] {
        int count = 0;
        for (const Toast &toast : toasts.toasts())
            count += toast.variant == QStringLiteral("error") ? 1 : 0;
        return count;
    };
    feed(4, 6);
    // The controller flags the failure once a tick has failed.
    QTRY_VERIFY_WITH_TIMEOUT(controller->journalFailing(), wait_ms);
    feed(7, 9);
    QTest::qWait(300);  // several more ticks fail
    EXPECT_EQ(errors(), 1) << "told once, not at every tick";
    EXPECT_TRUE(toasts.toasts().back().message.contains(QStringLiteral("disk full")));
    EXPECT_EQ(toasts.toasts().back().duration, 0) << "it stays until the operator dismisses it";

    execute("DROP TRIGGER refuse_journal");
    // With writes allowed again, the flag clears and a success toast reports the return.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->journalFailing(), wait_ms);
    EXPECT_EQ(toasts.toasts().back().variant, QStringLiteral("success"));
    // All ten samples, 0 to 9, reach the journal, so the points fed during the failure are written
    // once writes work again.
    QTRY_VERIFY_WITH_TIMEOUT(unfinished()[0]["points"] == 10, wait_ms);
}

}  // namespace
}  // namespace quelvane::ui
