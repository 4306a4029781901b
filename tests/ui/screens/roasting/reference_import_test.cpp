/*
 * Tests the reference-curve import against a real Backend. Each case builds a ReferenceImport from
 * the fixture's client, stores and services, plus a dialog lambda that counts its calls and
 * returns a preset answer. A path passed to importReference skips the dialog. With no path the
 * dialog is asked, and an empty answer changes nothing. Results are read back from the
 * ReferenceCurveStore, the ToastService's list and the Navigator.
 */
#include "backend/backend.h"
#include "screens/roasting/reference_import.h"
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "stores/reference_curve_store.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "widgets/navigator.h"

#include "support/qt_printers.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// The directory macro and the file name are adjacent string literals, so they join into one path
// when the test is built.
const QString roast_log = QStringLiteral(QUELVANE_ANALYZE_LOGS "/roast_c.alog");

/// The import over the real back end, with a dialog that answers what the test says.
class ReferenceImportTest : public ::testing::Test
{
protected:
    // The default empty chosen stands for a cancelled dialog; dialogs counts every call, so a test
    // can tell whether the dialog was skipped.
    ReferenceImport make(QString chosen = {})
    {
        return ReferenceImport({client, reference, settings, toasts, translator, navigator}, [this, chosen] {
            ++dialogs;
            return chosen;
        });
    }
    // Only the message of each toast, in the service's order, for checks that ignore the rest of a
    // toast.
    QStringList toast_texts() const
    {
        QStringList texts;
        for (const auto &toast : toasts.toasts())
            texts << toast.message;
        return texts;
    }

    // Members are built in declaration order: the temporary directory exists before LocalStorage
    // opens it, and the client is built from the backend's commands and events.
    quelvane::test::TempDir dir;
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    LocalStorage storage{QString::fromStdString(dir.path().string())};
    GeneralSettingsStore settings{storage};
    ReferenceCurveStore reference;
    ToastService toasts;
    Translator translator;
    Navigator navigator;
    int dialogs = 0;
};

TEST_F(ReferenceImportTest, AGivenLogBecomesTheReferenceWithoutTheDialog)
{
    navigator.navigate(Navigator::batch);
    auto import = make();
    // test::wait blocks until the import's task finishes, so the checks below see its results.
    test::wait(import.importReference(roast_log));

    EXPECT_EQ(dialogs, 0);
    ASSERT_TRUE(reference.referenceCurve().has_value());
    const OverlayCurve &curve = *reference.referenceCurve();
    EXPECT_EQ(curve.filePath, roast_log.toStdString());
    EXPECT_GT(curve.metadata.pointCount, 100u);
    ASSERT_EQ(toasts.toasts().size(), 1u);
    const QString notice = toasts.toasts().front().message;
    // For a curve named N with 240 points the notice must begin "N (240 pts)".
    EXPECT_TRUE(notice.startsWith(QString::fromStdString(curve.name) + QStringLiteral(" (") +
                                  QString::number(curve.metadata.pointCount) + QStringLiteral(" pts)")))
        << qUtf8Printable(notice);
    ASSERT_TRUE(curve.phases.has_value());  // the log marks charge, dry end, first crack and drop
    EXPECT_TRUE(notice.contains(QStringLiteral("\nD "))) << qUtf8Printable(notice);
    EXPECT_TRUE(notice.contains(QStringLiteral(" | Dev "))) << qUtf8Printable(notice);
    // Starting from the batch screen makes the switch to roasting observable.
    EXPECT_EQ(navigator.current(), Navigator::roasting);
}

TEST_F(ReferenceImportTest, TheMenusImportAsksForTheFileAndACancelLeavesEverythingAlone)
{
    auto cancelled = make();
    test::wait(cancelled.importReference());
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(reference.referenceCurve().has_value());
    EXPECT_TRUE(toasts.toasts().empty());

    auto chosen = make(QUrl::fromLocalFile(roast_log).toString());  // a file URL is read as its path
    test::wait(chosen.importReference());
    ASSERT_TRUE(reference.referenceCurve().has_value());
    EXPECT_EQ(reference.referenceCurve()->filePath, roast_log.toStdString());
}

TEST_F(ReferenceImportTest, AFileThatCannotBeReadIsSaidAndLoadsNothing)
{
    // The name lies inside the fresh temporary directory, which holds no such file.
    const auto missing = QString::fromStdString((dir / "gone.alog").string());
    auto import = make();
    test::wait(import.importReference(missing));
    EXPECT_FALSE(reference.referenceCurve().has_value());
    const QStringList texts = toast_texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.front().startsWith(QStringLiteral("Failed to import reference file: "))) << qUtf8Printable(texts.front());
}

}  // namespace
}  // namespace quelvane::ui
