/*
 * Reads the program's command line in two passes. report_requested scans the raw argv before the
 * application object exists, so that the caller can pick a platform first. parse_launch_options
 * reads the full list afterwards and sorts each argument into a link, log paths, flags, a report
 * request or the ignored list. Both stop reading options at "--". The --out value is held until
 * the loop ends, because it may come before --report, and default_report_path names the PDF when
 * --out is absent.
 */
#include "launch_options.h"

#include <QDir>

#include <cstring>

namespace quelvane::app {

bool report_requested(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        // A "--report" after "--" is a file name, so it must not switch the platform.
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--report") == 0)
            return true;
    }
    return false;
}

QString default_report_path(const QString &batch_id, const QString &working_dir)
{
    QString name;
    // Only ASCII letters, digits and "-" survive; every other character, "/" and "." included,
    // becomes "_". For example, "../A 7" gives "___A_7".
    for (const QChar c : batch_id)
        name.append((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_'));
    // An id that trims to nothing, such as " ", still gets a file: "report.pdf".
    if (name.isEmpty())
        name = QStringLiteral("report");
    return QDir(working_dir).absoluteFilePath(name + QStringLiteral(".pdf"));
}

LaunchOptions parse_launch_options(const QStringList &arguments, const QString &working_dir)
{
    LaunchOptions options;
    const QDir base(working_dir);
    bool only_files = false;  // after "--", a name that starts with a dash is a file too
    std::optional<QString> out;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Consumes the next argument by advancing i. An empty next argument is left in place, so
        // the loop then files it under ignored.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return std::nullopt;
            return arguments[++i];
        };
        // After "--", even "--" or "--report" is a log; only an empty argument falls through to
        // ignored.
        if (only_files && !argument.isEmpty()) {
            options.logs.append(QDir::cleanPath(base.absoluteFilePath(argument)));
        } else if (argument == QStringLiteral("--")) {
            only_files = true;
        } else if (argument == QStringLiteral("--report")) {
            const auto id = value();
            if (!id)
                options.error = QStringLiteral("--report needs a batch id");
            else
                options.report = ReportRequest{id->trimmed(), {}};
        } else if (argument == QStringLiteral("--out")) {
            out = value();
            if (!out)
                options.error = QStringLiteral("--out needs a file name");
        } else if (argument == QStringLiteral("--register-url-handler")) {
            options.register_url_handler = true;
        } else if (argument.startsWith(QStringLiteral("quelvane-scope:"))) {
            options.link = QUrl(argument, QUrl::StrictMode);
        } else if (argument.contains(QStringLiteral("://"))) {
            // A URL: only a local file's is a log this program can open.
            const QUrl url(argument, QUrl::StrictMode);
            if (url.isLocalFile() && url.host().isEmpty())
                options.logs.append(QDir::cleanPath(url.toLocalFile()));
            else
                options.ignored.append(argument);
        } else if (argument.startsWith(QLatin1Char('-')) || argument.isEmpty()) {
            options.ignored.append(argument);
        } else {
            options.logs.append(QDir::cleanPath(base.absoluteFilePath(argument)));
        }
    }
    // Set only when no earlier error exists, so a missing value is the message reported first.
    if (out && !options.report && options.error.isEmpty())
        options.error = QStringLiteral("--out is an option of --report");
    if (options.report)
        options.report->out = out ? QDir::cleanPath(base.absoluteFilePath(*out))
                                   : default_report_path(options.report->batch_id, working_dir);
    return options;
}

}  // namespace quelvane::app
