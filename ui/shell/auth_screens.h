/*
 * Declares the widget that holds the sign-in pages and the set-password widget. AuthScreens builds
 * its pages with the three page methods and keeps them in one stacked widget. The field and link
 * helpers make the inputs and link buttons, and set_busy and show_messages drive the shared state.
 */
#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace quelvane::ui {

/// The sign-in screens: log in, sign up and forgot password (with the e-mailed code).
class AuthScreens : public QWidget
{
    Q_OBJECT

public:
    AuthScreens(UiContext &context, QWidget *parent = nullptr);

    void show_login();
    void show_sign_up();
    void show_forgot();

private:
    QWidget *login_page();
    QWidget *sign_up_page();
    QWidget *forgot_page();
    QLineEdit *field(const QString &name, const QString &placeholder_key, bool secret, QWidget *parent);
    QPushButton *link(const QString &name, const QString &text_key, QWidget *parent);
    void show_messages();
    void set_busy(bool busy);

    // Held by reference, so the context must outlive the widget.
    UiContext &m_context;
    QStackedWidget *m_pages = nullptr;
    // There is one error label and one notice label for the whole widget, not one per page.
    QLabel *m_error = nullptr;
    QLabel *m_notice = nullptr;
    QLineEdit *m_login_email = nullptr;
    QLineEdit *m_login_password = nullptr;
    QLineEdit *m_signup_name = nullptr;
    QLineEdit *m_signup_email = nullptr;
    QLineEdit *m_signup_password = nullptr;
    QLineEdit *m_signup_confirm = nullptr;
    QLineEdit *m_forgot_email = nullptr;
    QLineEdit *m_forgot_code = nullptr;
    QWidget *m_code_row = nullptr;
};

/// Only this screen shows while a password reset is pending.
class SetPasswordScreen : public QWidget
{
    Q_OBJECT

public:
    SetPasswordScreen(UiContext &context, QWidget *parent = nullptr);

private:
    // Held by reference like AuthScreens' context, with the same lifetime rule.
    UiContext &m_context;
    QLabel *m_error = nullptr;
};

}  // namespace quelvane::ui
