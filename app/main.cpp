#include "backend/backend.h"
#include "lib/data_paths.h"
#include "services/backend_client.h"
#include "services/link_relay.h"
#include "shell/main_window.h"
#include "shell/shell.h"

#include <QApplication>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// The password-reset link comes back as the first argument in the application's own scheme.
QUrl link_argument(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument.startsWith(QStringLiteral("quelvane-scope:")))
            return QUrl(argument, QUrl::StrictMode);
    }
    return {};
}

// Making this build the system's handler of the link scheme writes into the user's home, so it is
// done only when asked for; an installed package registers its desktop file itself.
bool url_handler_registration_requested(const QStringList &arguments)
{
    return arguments.mid(1).contains(QStringLiteral("--register-url-handler"));
}

}  // namespace

int main(int argc, char *argv[])
{
    // Managed state first, before the window system starts.
    auto backend = std::make_unique<quelvane::Backend>();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvane Scope"));
    QApplication::setDesktopFileName(QStringLiteral("quelvane-scope"));

    // A link meant for the running instance goes there; this process then has nothing to do.
    const QUrl link = link_argument(QApplication::arguments());
    quelvane::ui::LinkRelay relay;
    if (link.isValid() && relay.forward(link))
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

    quelvane::ui::BackendClient client(backend->commands(), backend->events());
    quelvane::ui::ShellOptions options;
    options.backend = &client;
    quelvane::ui::Shell shell(std::move(options));
    shell.start();

    if (!relay.listen())
        std::fprintf(stderr, "[link-relay] another instance receives the password-reset links\n");
    QObject::connect(&relay, &quelvane::ui::LinkRelay::linkReceived, &shell, [&shell](const QUrl &received) {
        shell.open_link(received);
        shell.window().raise();
        shell.window().activateWindow();
    });
    if (url_handler_registration_requested(QApplication::arguments()))
        quelvane::ui::register_url_scheme_handler(QApplication::applicationFilePath());
    if (link.isValid())
        shell.open_link(link);

    shell.window().show();
    const int status = QApplication::exec();
    return status;
}
