/*
 * Sets the main window's name, title and first size, and sends each close request through an
 * optional guard that can veto it.
 */
#include "shell/main_window.h"

#include <QCloseEvent>

namespace quelvane::ui {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quelvane Scope"));
    resize(1024, 768);
}

void MainWindow::set_close_guard(std::function<bool()> guard)
{
    m_close_guard = std::move(guard);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Without a guard the close proceeds as usual.
    if (m_close_guard && !m_close_guard()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace quelvane::ui
