#pragma once

#include <QMainWindow>

namespace quelvane::ui {

/// The application's single window: label "main", titled "Quelvane Scope", 1024 × 768 at first.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
};

}  // namespace quelvane::ui
