/*
 * Table-driven test of parse_launch_options. Each case gives the arguments after the program name
 * and the expected logs, link, ignored arguments, report and error. Any field a case leaves out is
 * expected to be empty or false. The parser gets a fixed working directory, /home/roaster/logs, so
 * relative names and default report paths resolve to known absolute paths.
 */
#include "launch_options.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::app {
namespace {

// Default empty lists and strings mean "expect nothing". An empty report_id means no report is
// expected at all.
struct LaunchCase
{
    const char *what;
    QStringList arguments;  // after the program name
    QStringList logs = {};
    QString link = {};
    bool register_url_handler = false;
    QStringList ignored = {};
    QString report_id = {};
    QString report_out = {};
    QString error = {};
};

TEST(LaunchOptions, ReadsLinksLogsReportsAndOptionsFromTheCommandLine)
{
    const QString cwd = QStringLiteral("/home/roaster/logs");
    const QString reset = QStringLiteral("quelvane-scope://auth/recovery#type=recovery");
    const QString remote = QStringLiteral("https://example.com/a.alog");
    const QString share = QStringLiteral("file://server/share/b.alog");
    const LaunchCase cases[] = {
        {.what = "nothing", .arguments = {}},
        {.what = "a relative log, as typed in a terminal",
         .arguments = {QStringLiteral("ethiopia.alog")},
         .logs = {QStringLiteral("/home/roaster/logs/ethiopia.alog")}},
        {.what = "an absolute log, tidied",
         .arguments = {QStringLiteral("/tmp/a/../b.alog")},
         .logs = {QStringLiteral("/tmp/b.alog")}},
        {.what = "a file manager's URL with an escaped blank",
         .arguments = {QStringLiteral("file:///home/roaster/My%20Roast.alog")},
         .logs = {QStringLiteral("/home/roaster/My Roast.alog")}},
        {.what = "several logs",
         .arguments = {QStringLiteral("a.alog"), QStringLiteral("../b.alog")},
         .logs = {QStringLiteral("/home/roaster/logs/a.alog"), QStringLiteral("/home/roaster/b.alog")}},
        {.what = "the reset link", .arguments = {reset}, .link = reset},
        {.what = "a file whose name starts with a dash, after --",
         .arguments = {QStringLiteral("--"), QStringLiteral("-x.alog")},
         .logs = {QStringLiteral("/home/roaster/logs/-x.alog")}},
        {.what = "the registration option",
         .arguments = {QStringLiteral("--register-url-handler")},
         .register_url_handler = true},
        {.what = "an unknown option is not a file",
         .arguments = {QStringLiteral("--frobnicate"), QStringLiteral("a.alog")},
         .logs = {QStringLiteral("/home/roaster/logs/a.alog")},
         .ignored = {QStringLiteral("--frobnicate")}},
        {.what = "a remote URL is no log of this computer", .arguments = {remote, share}, .ignored = {remote, share}},
        {.what = "a report into a chosen file",
         .arguments = {QStringLiteral("--report"), QStringLiteral("b-17"), QStringLiteral("--out"), QStringLiteral("r.pdf")},
         .report_id = QStringLiteral("b-17"),
         .report_out = QStringLiteral("/home/roaster/logs/r.pdf")},
        {.what = "a report named after an id that cannot become a path elsewhere",
         .arguments = {QStringLiteral("--report"), QStringLiteral("../../etc/x y")},
         .report_id = QStringLiteral("../../etc/x y"),
         .report_out = QStringLiteral("/home/roaster/logs/______etc_x_y.pdf")},
        {.what = "a report without its id", .arguments = {QStringLiteral("--report")},
         .error = QStringLiteral("--report needs a batch id")},
        {.what = "--out without a report", .arguments = {QStringLiteral("--out"), QStringLiteral("r.pdf")},
         .error = QStringLiteral("--out is an option of --report")},
    };
    for (const LaunchCase &c : cases) {
        // Adds the case's description to any failure inside the loop.
        SCOPED_TRACE(c.what);
        // The program name is prepended because the parser takes the whole argument list, argv[0]
        // included.
        const LaunchOptions options = parse_launch_options(QStringList{QStringLiteral("quelvane-scope")} + c.arguments, cwd);
        EXPECT_EQ(options.logs, c.logs);
        // An empty expected link stands for a default QUrl.
        EXPECT_EQ(options.link, c.link.isEmpty() ? QUrl() : QUrl(c.link));
        EXPECT_EQ(options.register_url_handler, c.register_url_handler);
        EXPECT_EQ(options.ignored, c.ignored);
        // report is optional, and its fields are compared only when it is present.
        EXPECT_EQ(options.report.has_value(), !c.report_id.isEmpty());
        if (options.report) {
            EXPECT_EQ(options.report->batch_id, c.report_id);
            EXPECT_EQ(options.report->out, c.report_out);
        }
        EXPECT_EQ(options.error, c.error);
    }
}

}  // namespace
}  // namespace quelvane::app
