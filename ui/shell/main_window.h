#pragma once

#include <QMainWindow>

#include <functional>

namespace quelvane::ui {

/// The application's single window: label "main", titled "Quelvane Scope", 1024 × 768 at first.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    /// Asked on every close request; the window stays open when it answers false.
    void set_close_guard(std::function<bool()> guard);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<bool()> m_close_guard;
};

}  // namespace quelvane::ui
