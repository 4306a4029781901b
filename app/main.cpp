#include "launch_options.h"
#include "report_command.h"

#include "backend/backend.h"
#include "lib/data_paths.h"
#include "services/backend_client.h"
#include "services/link_relay.h"
#include "services/local_storage.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "widgets/app_events.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// A link or logs meant for the running instance go there. False when no instance answered, so that
// this process opens them itself.
bool hand_to_running_instance(const quelvane::app::LaunchOptions &launch, const quelvane::ui::LinkRelay &relay)
{
    QList<QUrl> items;
    if (launch.link.isValid())
        items.append(launch.link);
    for (const QString &log : launch.logs)
        items.append(QUrl::fromLocalFile(log));
    // The first item tells whether an instance listens; the others follow it there.
    if (items.isEmpty() || !relay.forward(items.front()))
        return false;
    for (const QUrl &item : items.mid(1))
        relay.forward(item);
    return true;
}

void show_window(quelvane::ui::Shell &shell)
{
    shell.window().raise();
    shell.window().activateWindow();
}

}  // namespace

int main(int argc, char *argv[])
{
    // Managed state first, before the window system starts.
    auto backend = std::make_unique<quelvane::Backend>();

    // A report is written without a window, also where there is no display.
    if (quelvane::app::report_requested(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvane Scope"));
    QApplication::setDesktopFileName(quelvane::ui::desktop_file_id());
    QApplication::setWindowIcon(QIcon::fromTheme(quelvane::ui::desktop_file_id()));

    const auto launch = quelvane::app::parse_launch_options(QApplication::arguments(), QDir::currentPath());
    for (const QString &ignored : launch.ignored)
        std::fprintf(stderr, "quelvane-scope: ignoring unknown argument %s\n", qUtf8Printable(ignored));
    if (!launch.error.isEmpty()) {
        std::fprintf(stderr, "quelvane-scope: %s\nUsage: quelvane-scope [FILE.alog | LINK]\n"
                             "       quelvane-scope --report BATCH-ID [--out FILE.pdf]\n",
                     qUtf8Printable(launch.error));
        return 2;
    }

    // This process has nothing more to do once the running instance took the link and the logs.
    quelvane::ui::LinkRelay relay;
    if (!launch.report && hand_to_running_instance(launch, relay))
        return 0;

    // The set-up step runs before any command can be delivered.
    const auto data_dir = quelvane::default_data_dir();
    if (!data_dir.ok()) {
        std::fprintf(stderr, "%s\n", data_dir.error().c_str());
        return 1;
    }
    if (auto ready = backend->set_up(data_dir.value()); !ready.ok()) {
        std::fprintf(stderr, "Failed to initialize SQLite database: %s\n", ready.error().debug().c_str());
        return 1;
    }

    if (launch.report)
        return quelvane::app::run_report(*backend, *launch.report, quelvane::ui::LocalStorage::default_directory());

    quelvane::ui::BackendClient client(backend->commands(), backend->events());
    quelvane::ui::ShellOptions options;
    options.backend = &client;
    quelvane::ui::Shell shell(std::move(options));
    shell.start();

    if (!relay.listen())
        std::fprintf(stderr, "[link-relay] another instance receives the password-reset links\n");
    QObject::connect(&relay, &quelvane::ui::LinkRelay::linkReceived, &shell, [&shell](const QUrl &received) {
        shell.open_link(received);
        show_window(shell);
    });
    // A log opened from the file manager goes the way of the menu's import, without its dialog.
    QObject::connect(&relay, &quelvane::ui::LinkRelay::fileReceived, &shell, [&shell](const QString &path) {
        Q_EMIT quelvane::ui::AppEvents::instance().openFileRequested(path);
        show_window(shell);
    });
    // Making this build the handler of the link scheme writes into the user's home, so it is done
    // only when asked for; an installed package's desktop entry is registered by the system.
    if (launch.register_url_handler)
        quelvane::ui::register_url_scheme_handler(QApplication::applicationFilePath());
    if (launch.link.isValid())
        shell.open_link(launch.link);
    // From the event loop, once every screen that answers the import is in place.
    QTimer::singleShot(0, &shell, [logs = launch.logs] {
        for (const QString &log : logs)
            Q_EMIT quelvane::ui::AppEvents::instance().openFileRequested(log);
    });

    shell.window().show();
    const int status = QApplication::exec();
    return status;
}
