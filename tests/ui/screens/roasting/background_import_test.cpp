/*
 * Runs the background-curve import against a real back end set up in a temporary directory. The
 * import takes its path from a chooser callback, reads the chosen log, puts the curve into the
 * store and reports each outcome as a toast. The callback returns the fixture's `chosen`, so each
 * test sets it before awaiting run(), and messages() gathers the toast texts both for checks and
 * for the text of a failed assertion.
 */
#include "backend/backend.h"
#include "screens/roasting/background_import.h"
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/background_curve_store.h"
#include "support/temp_dir.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace quelvane::ui {
namespace {

class BackgroundImportTest : public ::testing::Test
{
protected:
    // The back end must be set up before any command reaches it; a failure is recorded, but the
    // fixture is still built.
    BackgroundImportTest() { EXPECT_TRUE(backend.set_up(dir.path() / "data").ok()); }

    std::string write(const char *name, const std::string &text)
    {
        const auto path = dir.path() / name;
        std::ofstream(path) << text;
        return path.string();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &toast : toasts.toasts())
            out << toast.message;
        return out;
    }

    quelvane::test::TempDir dir;
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    LocalStorage storage{QString::fromStdString((dir.path() / "storage").string())};
    BackgroundCurveStore store{storage};
    ToastService toasts;
    Translator translator{QStringLiteral("en")};
    QString chosen;
    // The chooser captures `this` and reads `chosen` on each run(), so a test can change it after
    // construction.
    BackgroundImport import{&client, store, toasts, translator, [this] { return chosen; }};
};

TEST_F(BackgroundImportTest, ALogChosenAsAFileUrlBecomesTheBackgroundWithItsOwnWeightUnit)
{
    const auto path = write("Kenya AA.alog",
                            "{'mode': 'C', 'title': 'Kenya AA', 'weight': [2.5, 2.1, 'lb'], 'timex': [0, 1, 2, 3], "
                            "'temp1': [230, 225, 222, 224], 'temp2': [200, 150, 120, 125], 'timeindex': [0, 0, 0, 0, 0, 0, 0, 0]}");
    chosen = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
    // The space in the file name becomes %20 in the encoded URL, so filePath can match the plain
    // path below only if the import decodes it.
    ASSERT_TRUE(chosen.contains(QStringLiteral("%20")));
    QCoro::waitFor(import.run());

    ASSERT_TRUE(store.curve().has_value()) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(store.curve()->name, "Kenya AA");
    EXPECT_EQ(store.curve()->filePath, path);
    EXPECT_EQ(store.curve()->btSeries.size(), 4u);
    // Pounds stay pounds: 2.5 lb is not 2.5 g.
    EXPECT_EQ(store.curve()->metadata.weight, 2.5);
    EXPECT_EQ(store.curve()->metadata.weightUnit, "lb");
    EXPECT_TRUE(messages().contains(QStringLiteral("Background: Kenya AA (4 pts)")));
}

TEST_F(BackgroundImportTest, FailuresAreSaidAndLeaveTheBackgroundAsItWas)
{
    chosen = QString::fromStdString((dir.path() / "missing.alog").string());
    QCoro::waitFor(import.run());
    EXPECT_FALSE(store.curve().has_value());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().front().startsWith(QStringLiteral("Failed to import reference file: ")));

    // An empty choice adds no toast, so the count stays at the one from the failure above.
    chosen.clear();  // the dialog cancelled
    QCoro::waitFor(import.run());
    EXPECT_EQ(messages().size(), 1);
}

}  // namespace
}  // namespace quelvane::ui
