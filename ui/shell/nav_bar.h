#pragma once

#include "widgets/screen_context.h"

#include <QFrame>
#include <QHash>

class QLabel;
class QToolButton;

namespace quelvane::ui {

/// The narrow bar on the left: the mark, one button per view, the connection dot and the user badge.
class NavBar : public QFrame
{
    Q_OBJECT

public:
    NavBar(UiContext &context, QWidget *parent = nullptr);

private:
    void show_icons(const QString &themeMode);
    void show_view(const QString &view);
    void show_connection();
    void show_user();

    UiContext &m_context;
    QHash<QString, QToolButton *> m_buttons;
    QLabel *m_dot = nullptr;
    QToolButton *m_badge = nullptr;
};

}  // namespace quelvane::ui
