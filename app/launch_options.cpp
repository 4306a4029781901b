#include "launch_options.h"

#include <QDir>

namespace quelvane::app {

LaunchOptions parse_launch_options(const QStringList &arguments, const QString &working_dir)
{
    LaunchOptions options;
    const QDir base(working_dir);
    bool only_files = false;  // after "--", a name that starts with a dash is a file too
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (only_files && !argument.isEmpty()) {
            options.logs.append(QDir::cleanPath(base.absoluteFilePath(argument)));
        } else if (argument == QStringLiteral("--")) {
            only_files = true;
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
    return options;
}

}  // namespace quelvane::app
