#include "backend/backend.h"
#include "lib/data_paths.h"
#include "shell/main_window.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // Managed state first, before the window system starts.
    auto backend = std::make_unique<quelvane::Backend>();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvane Scope"));
    QApplication::setDesktopFileName(QStringLiteral("quelvane-scope"));

    quelvane::ui::MainWindow window;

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

    window.show();
    const int status = QApplication::exec();
    return status;
}
