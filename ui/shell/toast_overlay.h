#pragma once

#include <QWidget>

namespace quelvane::ui {

class ToastService;

/// Shows the toasts stacked at the bottom right of its parent, newest last.
class ToastOverlay : public QWidget
{
    Q_OBJECT

public:
    ToastOverlay(ToastService &toasts, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void place();

    ToastService &m_toasts;
};

}  // namespace quelvane::ui
