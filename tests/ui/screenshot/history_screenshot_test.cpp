// The batch history in the real window on a virtual X server: the list with its production summary
// in both themes, one batch's detail and a comparison of three batches; the pictures are kept as test
// artifacts.
#include "support/history_fixture.h"

#include "screens/history/batch_list_screen.h"
#include "screens/history/compare_view.h"
#include "screens/history/history_view.h"
#include "shell/main_window.h"
#include "stores/batch_store.h"
#include "stores/general_settings_store.h"
#include "stores/sign_in_gate.h"
#include "support/await.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

QString artifact_dir()
{
    // Uses QUELVANE_ARTIFACT_DIR, or test-artifacts under the working directory, and creates the
    // directory if it is missing.
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

void save(MainWindow &window, const QString &name)
{
    // Pending events are handled and 400 ms are waited so the window has redrawn before the grab.
    QApplication::processEvents();
    QTest::qWait(400);
    const QImage image = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // Every 7th pixel in both directions is sampled. More than 8 distinct colours are required,
    // which a blank or single-colour capture would fail.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << name.toStdString();
    ASSERT_TRUE(image.save(artifact_dir() + QLatin1Char('/') + name)) << name.toStdString();
}

class HistoryScreenshot : public test::HistoryFixture
{
};

TEST_F(HistoryScreenshot, ListDetailAndCompare)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    // One name per batch: index 2 holds markup and index 5 is empty, so the list has to show both
    // kinds.
    const char *names[] = {"Ethiopia Guji G1", "Kenya AA Kiambu", "Colombia Huila <i>Pink Bourbon</i>", "Brazil Cerrado",
                           "Guatemala Huehuetenango", "", "Rwanda Nyamasheke", "Sumatra Mandheling"};
    for (int i = 0; i < 8; ++i) {
        // Batch i gets id batch-i-4f2a9c, a date on day i + 1, 600 + 40 i points and a drop weight
        // of 4300 − 20 i, so batch 7 has 880 points and 4160.
        add_batch({.id = "batch-" + std::to_string(i) + "-4f2a9c", .name = names[i],
                   .created_at = "2025-03-0" + std::to_string(i + 1) + "T09:30:00Z",
                   .start_time = "2025-03-0" + std::to_string(i + 1) + "T09:12:00Z", .points = 600 + 40 * i,
                   .roasting_time = 598.0 + 40 * i, .charge_weight = 5000, .drop_weight = 4300.0 - 20 * i,
                   .rise = 0.16 - 0.01 * i});
    }
    exec("UPDATE roast_sessions SET operator = 'Mina', rating = 4, notes = 'Sweet, clean finish', ambient_temp = 21.5, "
         "first_crack_time = 400, first_crack_temp = 190, development_time = 198, development_ratio = 33.1, "
         "weight_loss = 14, weight_loss_amount = 700");
    // Over the day the drop creeps up and the loss with it, as a roaster's summary would show; one
    // batch was never weighed out.
    exec("UPDATE roast_sessions SET drop_temp = 209.5 + 0.6 * CAST(substr(id, 7, 1) AS INTEGER), "
         "weight_loss = 14 + 0.4 * CAST(substr(id, 7, 1) AS INTEGER)");
    // The update above reads substr(id, 7, 1), the digit after batch-, so batch 3 drops at 209.5 +
    // 1.8 = 211.3 with a loss of 14 + 1.2 = 15.2. batch-5 then loses both its drop weight and its
    // loss.
    exec("UPDATE roast_sessions SET drop_weight = NULL, weight_loss = NULL WHERE id = 'batch-5-4f2a9c'");
    // Most batches are on the remote service; two wait for a push that failed.
    exec("UPDATE roast_sessions SET synced_at = '2025-03-09T18:00:00.000Z'");
    // batch-6 and batch-7 lose their synced time and are flagged pending, while the rest keep the
    // shared synced time.
    exec("UPDATE roast_sessions SET synced_at = NULL, pending_sync = 1 WHERE id IN ('batch-6-4f2a9c', 'batch-7-4f2a9c')");
    shell->context().settings.set(Json{{"themeMode", "dark"}});
    shell->window().resize(1280, 860);
    shell->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->window()));
    // The sign-in gate must finish loading before navigation, and the store must hold all eight
    // sessions before the first picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->context().gate.isLoading(); }, 5000));
    shell->context().navigator.navigate(Navigator::batch);
    BatchStore &store = *shell->context().batches;
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.sessions().size() == 8; }, 5000));
    auto *view = shell->window().findChild<HistoryView *>();
    ASSERT_NE(view, nullptr);
    save(shell->window(), QStringLiteral("history-list.png"));

    // Selecting the first session loads its points; the picture waits until they are present and
    // detail loading is over.
    store.selectSession(store.sessions().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.sessionDataPoints().empty() && !store.isDetailLoading(); }, 5000));
    save(shell->window(), QStringLiteral("history-detail.png"));

    // With the selection cleared, the first three sessions are compared. The compare call is
    // awaited before its page is shown, so the picture holds the finished comparison.
    store.selectSession(std::nullopt);
    test::wait(view->compare().compare(store.sessions().mid(0, 3)));
    view->setCurrentWidget(&view->compare());
    save(shell->window(), QStringLiteral("history-compare.png"));

    // The theme switch restyles the live window, and the list page is brought back for the light
    // picture.
    shell->context().settings.set(Json{{"themeMode", "light"}});
    view->setCurrentWidget(&view->list());
    save(shell->window(), QStringLiteral("history-list-light.png"));
}

}  // namespace
}  // namespace quelvane::ui

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
