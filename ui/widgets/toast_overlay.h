#pragma once

#include <QHash>
#include <QWidget>

class QFrame;

namespace quelvane::ui {

class ToastService;
class Translator;
struct Toast;

/// Shows the toasts stacked at the bottom right of its parent, newest last.
class ToastOverlay : public QWidget
{
    Q_OBJECT

public:
    ToastOverlay(ToastService &toasts, const Translator &translator, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Brings the shown toasts in line with the service in place: a toast keeps its widget for as
    /// long as it lives, and the widget of a dismissed toast goes only once its click has finished.
    void sync();
    QFrame *make_frame(const Toast &toast);
    void place();

    ToastService &m_toasts;
    const Translator &m_tr;
    QHash<QString, QFrame *> m_frames;  // by toast id
};

}  // namespace quelvane::ui
