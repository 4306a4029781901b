// Roast reports written from the batch view, offscreen, over a real database file; the PDFs are read
// back with poppler's tools.
#include "support/history_fixture.h"

#include "screens/history/batch_detail.h"
#include "screens/history/batch_list_model.h"
#include "screens/history/batch_list_screen.h"
#include "screens/history/history_view.h"
#include "services/toast_service.h"
#include "shell/main_window.h"
#include "stores/batch_store.h"
#include "support/await.h"
#include "widgets/navigator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::wait;

// Starts the program and waits up to 30 s for it. A timeout, a program that cannot be started or a
// nonzero exit all give an empty string, so callers read "tool missing" the same as "tool failed".
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The text of a one-page PDF, blanks collapsed; empty when it is not a readable one-page PDF.
QString one_page_text(const QString &pdf)
{
    // pdfinfo prints a "Pages:" line. The pattern requires the digit 1 followed directly by a
    // newline, so "Pages: 12" does not match, because "2" follows the "1".
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    if (!info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        return {};
    // The "-" argument makes pdftotext write to stdout. simplified() collapses every run of
    // whitespace into one space, so a phrase broken across lines in the PDF still matches
    // contains().
    return run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
}

// Drives the history screen's report actions. Each test writes into its own temporary folder.
class HistoryReports : public test::HistoryFixture
{
protected:
    // Shows the window, navigates to the batch screen and waits up to 5 s until the store holds
    // the expected number of sessions. The waits use EXPECT rather than ASSERT, so a slow load is
    // recorded but the test goes on.
    HistoryView &open(int expected)
    {
        shell->window().show();
        shell->context().navigator.navigate(Navigator::batch);
        auto *view = shell->window().findChild<HistoryView *>();
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return store().sessions().size() == expected; }, 5000));
        return *view;
    }
    BatchStore &store() { return *shell->context().batches; }
    const std::vector<Toast> &toasts() { return shell->context().toasts.toasts(); }

    // Declared before folder because folder's initializer reads out.path(), and members are
    // constructed in declaration order.
    quelvane::test::TempDir out;
    const QDir folder{QString::fromStdString(out.path().string())};
};

TEST_F(HistoryReports, ReportFromTheDetailWritesThePdfAndSaysWhereOrWhyNot)
{
    add_batch({.id = "b1", .name = "Kenya AA"});
    HistoryView &view = open(1);
    store().selectSession(store().find(QStringLiteral("b1")));
    // The report is drawn from the detail's data points, so writeReport must wait until they are
    // loaded and the detail has finished loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().sessionDataPoints().empty() && !store().isDetailLoading(); }, 5000));
    BatchDetail &detail = view.detail();

    QString suggested;
    QString chosen = folder.filePath(QStringLiteral("kenya.pdf"));
    // Replaces the save dialog. It records the offered name and returns chosen. chosen is captured
    // by reference, so assigning it later changes what each following writeReport receives.
    detail.setChooseReportFile([&](const QString &offered) {
        suggested = offered;
        return chosen;
    });
    EXPECT_TRUE(wait(detail.writeReport()));
    // The suggested name is the batch name plus the fixture's default start stamp, in a folder:
    // "Kenya AA" becomes ".../Kenya AA 2025-03-01 0930.pdf".
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("/Kenya AA 2025-03-01 0930.pdf"))) << suggested.toStdString();
    const QString text = one_page_text(chosen);
    EXPECT_TRUE(text.contains(QStringLiteral("Kenya AA"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Guji G1"))) << text.toStdString();  // the bean, read from the stored row
    ASSERT_FALSE(toasts().empty());
    EXPECT_EQ(toasts().back().variant, QStringLiteral("success"));
    EXPECT_EQ(toasts().back().message, QStringLiteral("Report saved to ") + chosen);
    // The PNG is written at 80 dpi with -singlefile, so the image has no page-number suffix. It is
    // kept only for looking at by eye; the result is not checked.
    QDir().mkpath(QStringLiteral(QUELVANE_TEST_ARTIFACTS));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-singlefile"),
                                     chosen, QStringLiteral(QUELVANE_TEST_ARTIFACTS "/report-from-history")});

    // A file that cannot be written is an error toast with the reason, not a success.
    chosen = QStringLiteral("/nonexistent-dir/kenya.pdf");
    // The folder does not exist, so the write fails and writeReport resolves false.
    EXPECT_FALSE(wait(detail.writeReport()));
    EXPECT_EQ(toasts().back().variant, QStringLiteral("error"));
    EXPECT_TRUE(toasts().back().message.contains(QStringLiteral("Cannot write the report to /nonexistent-dir/kenya.pdf")))
        << toasts().back().message.toStdString();

    // Cancelling the dialog writes nothing and says nothing.
    const std::size_t shown = toasts().size();
    // An empty path is what a cancelled dialog returns.
    chosen.clear();
    EXPECT_FALSE(wait(detail.writeReport()));
    EXPECT_EQ(toasts().size(), shown);
}

TEST_F(HistoryReports, ReportForTheSelectionWritesOnePdfEachUnderFreeNamesAndNamesTheFailures)
{
    // Two batches share a name and a start, and a file of that name is already in the folder.
    add_batch({.id = "b1", .name = "Kenya", .created_at = "2025-03-05T09:00:00Z"});
    // created_at differs for every batch, yet every expected file name ends in "2025-03-01 0930".
    // The name therefore takes the shared default start, not created_at.
    add_batch({.id = "b2", .name = "Kenya", .created_at = "2025-03-04T09:00:00Z"});
    add_batch({.id = "b3", .name = "Guji", .created_at = "2025-03-03T09:00:00Z"});
    add_batch({.id = "b4", .name = "Gone", .created_at = "2025-03-02T09:00:00Z"});
    add_batch({.id = "b5", .name = "Huila", .created_at = "2025-03-01T09:00:00Z"});
    // This file already holds the first free Kenya name, so the two Kenya reports must become _2
    // and _3, and "kept" must survive.
    QFile existing(folder.filePath(QStringLiteral("Kenya 2025-03-01 0930.pdf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    HistoryView &view = open(5);
    BatchListScreen &list = view.list();
    // Selects all five rows on the page, b4 included, before b4 is deleted below.
    list.model().setPageSelected(true);
    // Deleted elsewhere after the list was read: its report fails, the others are still written.
    exec("UPDATE roast_sessions SET deleted_at = '2025-04-01T00:00:00Z' WHERE id = 'b4'");
    list.setChooseFolder([&] { return folder.path(); });
    bool progress_shown = false;
    // The progress widget exists only while the reports are being written. A zero-interval timer
    // fires on each pass of the event loop inside wait(), and latches progress_shown once the
    // "reportProgress" child is seen.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &list, [&] {
        progress_shown = progress_shown || list.findChild<QWidget *>(QStringLiteral("reportProgress")) != nullptr;
    });
    probe.start(0);
    wait(list.reportSelected());
    probe.stop();
    EXPECT_TRUE(progress_shown);  // more than three batches

    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    // Name order. There is no "Gone" file, and the Kenya names run plain (the pre-existing file),
    // then _2, then _3.
    EXPECT_EQ(files, (QStringList{QStringLiteral("Guji 2025-03-01 0930.pdf"), QStringLiteral("Huila 2025-03-01 0930.pdf"),
                                  QStringLiteral("Kenya 2025-03-01 0930.pdf"), QStringLiteral("Kenya 2025-03-01 0930_2.pdf"),
                                  QStringLiteral("Kenya 2025-03-01 0930_3.pdf")}));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The pre-existing file is left as it was, not overwritten.
    EXPECT_EQ(existing.readAll(), QByteArray("kept"));
    for (const char *file : {"Guji 2025-03-01 0930.pdf", "Huila 2025-03-01 0930.pdf", "Kenya 2025-03-01 0930_2.pdf"}) {
        const QString text = one_page_text(folder.filePath(QString::fromUtf8(file)));
        // section(' ', 0, 0) takes the text before the first space: "Huila 2025-03-01 0930.pdf"
        // gives "Huila". So each PDF must name its own batch.
        EXPECT_TRUE(text.contains(QString::fromUtf8(file).section(QLatin1Char(' '), 0, 0))) << file << ": " << text.toStdString();
    }

    const QString status = list.statusText();
    // Five selected minus the deleted "Gone" leaves 4 written.
    EXPECT_TRUE(status.startsWith(QStringLiteral("4 reports written to ") + folder.path())) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Kenya 2025-03-01 0930_3.pdf"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Not written: Gone: The batch no longer exists"))) << status.toStdString();
    // The report button is enabled again once the run is over.
    EXPECT_TRUE(list.findChild<QPushButton *>(QStringLiteral("report"))->isEnabled());
}

}  // namespace
}  // namespace quelvane::ui
