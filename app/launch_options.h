#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quelvane::app {

/// What the application was started for, read from its command line (Qt's own options already taken
/// out by the application object).
struct LaunchOptions
{
    QUrl link;          // a link of the application's own scheme (the password-reset return)
    QStringList logs;   // absolute paths of Artisan logs to load as the reference curve
    bool register_url_handler = false;
    QStringList ignored;  // options this program does not know, reported and otherwise ignored
};

/// Reads `arguments` (the program name first). Logs come as paths, relative ones taken against
/// `working_dir`, or as file URLs, which file managers pass; both end up as absolute paths, so they
/// mean the same file to a running instance started elsewhere.
LaunchOptions parse_launch_options(const QStringList &arguments, const QString &working_dir);

}  // namespace quelvane::app
