#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quelvane::app {

/// `--report BATCH-ID [--out FILE.pdf]`: a batch's report written without a window.
struct ReportRequest
{
    QString batch_id;
    QString out;  // absolute path of the PDF
};

/// What the application was started for, read from its command line (Qt's own options already taken
/// out by the application object).
struct LaunchOptions
{
    QUrl link;          // a link of the application's own scheme (the password-reset return)
    QStringList logs;   // absolute paths of Artisan logs to load as the reference curve
    bool register_url_handler = false;
    std::optional<ReportRequest> report;
    QStringList ignored;  // options this program does not know, reported and otherwise ignored
    QString error;        // a command line that cannot be followed (an option without its value)
};

/// Whether the command line asks for a report, before the application object reads it (the report
/// needs the offscreen platform chosen before that).
bool report_requested(int argc, const char *const *argv);

/// The report's file when `--out` is not given: the batch id, kept to letters, digits, "-" and "_"
/// so that no id can name a path elsewhere, with ".pdf", in `working_dir`.
QString default_report_path(const QString &batch_id, const QString &working_dir);

/// Reads `arguments` (the program name first). Logs come as paths, relative ones taken against
/// `working_dir`, or as file URLs, which file managers pass; both end up as absolute paths, so they
/// mean the same file to a running instance started elsewhere.
LaunchOptions parse_launch_options(const QStringList &arguments, const QString &working_dir);

}  // namespace quelvane::app
