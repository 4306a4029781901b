#pragma once

#include "widgets/screen_context.h"

#include <QStackedWidget>

namespace quelvane::ui {

class AuthScreens;
class MainLayout;
class SetPasswordScreen;

/// The sign-in gate on screen: the loading text, the set-new-password screen, the sign-in screens or
/// the main layout, as the gate's state says.
class ShellView : public QStackedWidget
{
    Q_OBJECT

public:
    ShellView(UiContext &context, QWidget *parent = nullptr);

private:
    void follow_gate();

    UiContext &m_context;
    QWidget *m_loading = nullptr;
    SetPasswordScreen *m_set_password = nullptr;
    AuthScreens *m_sign_in = nullptr;
    MainLayout *m_main = nullptr;
};

}  // namespace quelvane::ui
