#include "shell/main_window.h"

namespace quelvane::ui {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quelvane Scope"));
    resize(1024, 768);
}

}  // namespace quelvane::ui
