/*
 * Shows one of four pages in a stack, picked by the sign-in gate's view. The constructor builds
 * the loading label, the set-password screen, the sign-in screens and the main layout, then
 * follows the gate's changed signal.
 */
#include "shell/shell_view.h"

#include "services/translator.h"
#include "shell/auth_screens.h"
#include "shell/main_layout.h"
#include "stores/sign_in_gate.h"

#include <QLabel>

namespace quelvane::ui {

ShellView::ShellView(UiContext &context, QWidget *parent) : QStackedWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("shellView"));
    auto *loading = new QLabel(m_context.translator.t(QStringLiteral("common:loading")), this);
    loading->setObjectName(QStringLiteral("loadingScreen"));
    loading->setAlignment(Qt::AlignCenter);
    m_loading = loading;
    m_set_password = new SetPasswordScreen(m_context, this);
    m_sign_in = new AuthScreens(m_context, this);
    m_main = new MainLayout(m_context, this);
    for (QWidget *page : {m_loading, static_cast<QWidget *>(m_set_password), static_cast<QWidget *>(m_sign_in),
                          static_cast<QWidget *>(m_main)})
        addWidget(page);
    connect(&m_context.gate, &SignInGate::changed, this, &ShellView::follow_gate);
    // This first call sets the page for the gate's current state; without it the stack would show
    // the first page it was given, the loading label, until the gate next changes.
    follow_gate();
}

void ShellView::follow_gate()
{
    switch (m_context.gate.view()) {
    case SignInGate::View::Loading:
        setCurrentWidget(m_loading);
        break;
    case SignInGate::View::SetNewPassword:
        setCurrentWidget(m_set_password);
        break;
    case SignInGate::View::SignIn:
        // The sign-in screens are reset to the login form only when entered, so a change that
        // keeps the gate on SignIn leaves the open form as it is.
        if (currentWidget() != m_sign_in) {
            setCurrentWidget(m_sign_in);
            m_sign_in->show_login();
        }
        break;
    case SignInGate::View::Main:
        setCurrentWidget(m_main);
        break;
    }
}

}  // namespace quelvane::ui
