/*
 * Builds the sign-in screens and the set-new-password screen as cards whose buttons call the
 * sign-in gate and whose labels show its messages. AuthScreens stacks the login, sign-up and
 * forgot-password pages at indices 0, 1 and 2, which the show_ methods and the sign-up result rely
 * on. It greys out the whole stack while a gate request runs. Each request is a coroutine task
 * whose completion, tied to the widget, clears the busy state. Errors and notices are not kept
 * locally; they are read back from the gate as translation keys whenever it signals changed.
 */
#include "shell/auth_screens.h"

#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/sign_in_gate.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

// A centred card with the application's name and line above `content`.
QFrame *card(const Translator &tr, QWidget *owner, QVBoxLayout *&column)
{
    // The owner gets its layout here, so it must not already have one; column is handed back so
    // callers can append their own rows below the tagline.
    auto *outer = new QVBoxLayout(owner);
    auto *frame = new QFrame(owner);
    frame->setObjectName(QStringLiteral("authCard"));
    frame->setFixedWidth(380);
    column = new QVBoxLayout(frame);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(10);
    auto *title = new QLabel(tr.t(QStringLiteral("common:appName")), frame);
    title->setObjectName(QStringLiteral("authTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *tagline = new QLabel(tr.t(QStringLiteral("common:tagline")), frame);
    tagline->setObjectName(QStringLiteral("authTagline"));
    tagline->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(tagline);
    column->addSpacing(8);
    // Stretches of 1 above and 2 below put the card a third of the way down rather than in the
    // centre.
    outer->addStretch(1);
    outer->addWidget(frame, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    return frame;
}

QLabel *message_label(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // The label stays hidden until a message arrives, so an empty label takes no space.
    label->hide();
    return label;
}

}  // namespace

AuthScreens::AuthScreens(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("authScreens"));
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(m_context.translator, this, column);
    // The page order set here fixes the indices used by show_login, show_sign_up, show_forgot and
    // the sign-up result.
    m_pages = new QStackedWidget(frame);
    m_pages->addWidget(login_page());
    m_pages->addWidget(sign_up_page());
    m_pages->addWidget(forgot_page());
    m_error = message_label(QStringLiteral("errorText"), frame);
    m_notice = message_label(QStringLiteral("noticeText"), frame);
    column->addWidget(m_pages);
    column->addWidget(m_error);
    column->addWidget(m_notice);
    // Messages are refreshed only on the gate's changed signal; show_login below clears whatever
    // messages the gate still holds.
    connect(&m_context.gate, &SignInGate::changed, this, &AuthScreens::show_messages);
    show_login();
}

QLineEdit *AuthScreens::field(const QString &name, const QString &placeholder_key, bool secret, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(m_context.translator.t(placeholder_key));
    // The hint is the only label on screen and goes as soon as one types: the field keeps it as its name.
    edit->setAccessibleName(edit->placeholderText());
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumHeight(32);
    return edit;
}

QPushButton *AuthScreens::link(const QString &name, const QString &text_key, QWidget *parent)
{
    auto *button = new QPushButton(m_context.translator.t(text_key), parent);
    button->setObjectName(name);
    // Flat buttons with a pointing cursor stand in for text links.
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *AuthScreens::login_page()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("loginPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_login_email = field(QStringLiteral("loginEmail"), QStringLiteral("auth:email"), false, page);
    m_login_password = field(QStringLiteral("loginPassword"), QStringLiteral("auth:password"), true, page);
    auto *submit = new QPushButton(m_context.translator.t(QStringLiteral("auth:login")), page);
    submit->setObjectName(QStringLiteral("loginSubmit"));
    submit->setDefault(true);
    // Both the button and Return in the password field use this; the pages stay disabled until the
    // gate's task finishes, whatever its outcome.
    const auto log_in = [this] {
        set_busy(true);
        QCoro::connect(m_context.gate.log_in(m_login_email->text(), m_login_password->text()), this,
                       [this](bool) { set_busy(false); });
    };
    connect(submit, &QPushButton::clicked, this, log_in);
    // Return in the e-mail field only moves focus to the password, so a half-filled form is not
    // submitted.
    connect(m_login_email, &QLineEdit::returnPressed, m_login_password, [this] { m_login_password->setFocus(Qt::TabFocusReason); });
    connect(m_login_password, &QLineEdit::returnPressed, this, log_in);
    auto *forgot = link(QStringLiteral("toForgot"), QStringLiteral("auth:forgotPassword"), page);
    auto *sign_up = link(QStringLiteral("toSignUp"), QStringLiteral("auth:noAccount"), page);
    auto *offline = new QPushButton(m_context.translator.t(QStringLiteral("auth:continueOffline")), page);
    offline->setObjectName(QStringLiteral("continueOffline"));
    connect(forgot, &QPushButton::clicked, this, &AuthScreens::show_forgot);
    connect(sign_up, &QPushButton::clicked, this, &AuthScreens::show_sign_up);
    connect(offline, &QPushButton::clicked, this, [this] { m_context.gate.continue_offline(); });
    column->addWidget(m_login_email);
    column->addWidget(m_login_password);
    column->addWidget(submit);
    column->addWidget(forgot);
    column->addWidget(sign_up);
    column->addSpacing(8);
    column->addWidget(offline);
    return page;
}

QWidget *AuthScreens::sign_up_page()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("signUpPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_signup_name = field(QStringLiteral("signUpName"), QStringLiteral("auth:name"), false, page);
    m_signup_email = field(QStringLiteral("signUpEmail"), QStringLiteral("auth:email"), false, page);
    m_signup_password = field(QStringLiteral("signUpPassword"), QStringLiteral("auth:password"), true, page);
    m_signup_confirm = field(QStringLiteral("signUpConfirm"), QStringLiteral("auth:confirmPassword"), true, page);
    auto *submit = new QPushButton(m_context.translator.t(QStringLiteral("auth:signup")), page);
    submit->setObjectName(QStringLiteral("signUpSubmit"));
    connect(submit, &QPushButton::clicked, this, [this] {
        set_busy(true);
        // The gate takes the e-mail, both passwords and then the name, in that order.
        QCoro::connect(m_context.gate.sign_up(m_signup_email->text(), m_signup_password->text(),
                                              m_signup_confirm->text(), m_signup_name->text()),
                       this, [this](bool done) {
                           set_busy(false);
                           // A sign-up that succeeds without a session returns straight to the
                           // login page; setting the index directly, unlike show_login, keeps the
                           // gate's notice on screen.
                           if (done && !m_context.gate.isAuthenticated()) {
                               m_pages->setCurrentIndex(0);  // confirm the address, then log in
                           }
                       });
    });
    // Enter in any field signs up, as the button does.
    for (QLineEdit *edit : {m_signup_name, m_signup_email, m_signup_password, m_signup_confirm})
        connect(edit, &QLineEdit::returnPressed, submit, &QPushButton::click);
    auto *back = link(QStringLiteral("toLogin"), QStringLiteral("auth:haveAccount"), page);
    connect(back, &QPushButton::clicked, this, &AuthScreens::show_login);
    // The casts give the initializer list a single element type for the range loop.
    for (QWidget *widget : {static_cast<QWidget *>(m_signup_name), static_cast<QWidget *>(m_signup_email),
                            static_cast<QWidget *>(m_signup_password), static_cast<QWidget *>(m_signup_confirm),
                            static_cast<QWidget *>(submit), static_cast<QWidget *>(back)})
        column->addWidget(widget);
    return page;
}

QWidget *AuthScreens::forgot_page()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("forgotPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(m_context.translator.t(QStringLiteral("auth:forgotTitle")), page);
    m_forgot_email = field(QStringLiteral("forgotEmail"), QStringLiteral("auth:email"), false, page);
    auto *send = new QPushButton(m_context.translator.t(QStringLiteral("auth:sendReset")), page);
    send->setObjectName(QStringLiteral("forgotSubmit"));
    connect(send, &QPushButton::clicked, this, [this] {
        set_busy(true);
        // The code row appears only after the gate reports the reset mail as sent, and hides again
        // if a later request fails.
        QCoro::connect(m_context.gate.request_reset(m_forgot_email->text()), this, [this](bool sent) {
            set_busy(false);
            m_code_row->setVisible(sent);
        });
    });

    // The e-mail carries a link and a code: the code works where the link cannot reach the application.
    m_code_row = new QWidget(page);
    auto *code_column = new QVBoxLayout(m_code_row);
    code_column->setContentsMargins(0, 0, 0, 0);
    m_forgot_code = field(QStringLiteral("forgotCode"), QStringLiteral("auth:resetCode"), false, m_code_row);
    auto *verify = new QPushButton(m_context.translator.t(QStringLiteral("auth:verifyCode")), m_code_row);
    verify->setObjectName(QStringLiteral("verifyCode"));
    connect(verify, &QPushButton::clicked, this, [this] {
        set_busy(true);
        // The current e-mail and the code both go to the gate, so editing the e-mail after sending
        // checks the code against the new address.
        QCoro::connect(m_context.gate.verify_code(m_forgot_email->text(), m_forgot_code->text()), this,
                       [this](bool) { set_busy(false); });
    });
    code_column->addWidget(m_forgot_code);
    code_column->addWidget(verify);
    connect(m_forgot_email, &QLineEdit::returnPressed, send, &QPushButton::click);
    connect(m_forgot_code, &QLineEdit::returnPressed, verify, &QPushButton::click);
    // The row stays hidden until a reset mail is sent.
    m_code_row->hide();

    auto *back = link(QStringLiteral("forgotBack"), QStringLiteral("auth:backToLogin"), page);
    connect(back, &QPushButton::clicked, this, &AuthScreens::show_login);
    column->addWidget(heading);
    column->addWidget(m_forgot_email);
    column->addWidget(send);
    column->addWidget(m_code_row);
    column->addWidget(back);
    return page;
}

void AuthScreens::show_login()
{
    m_pages->setCurrentIndex(0);
    // Switching pages clears the gate's messages, so an error from one page does not show on
    // another.
    m_context.gate.clear_messages();
}

void AuthScreens::show_sign_up()
{
    m_pages->setCurrentIndex(1);
    m_context.gate.clear_messages();
}

void AuthScreens::show_forgot()
{
    // The forgot page starts from whatever was typed on the login page, with the code row hidden,
    // so a code from an earlier attempt is not offered.
    m_forgot_email->setText(m_login_email->text());
    m_code_row->hide();
    m_pages->setCurrentIndex(2);
    m_context.gate.clear_messages();
}

void AuthScreens::show_messages()
{
    const auto &error = m_context.gate.error();
    // The gate's error and notice are translation keys, and each label shows only while its value
    // is set.
    m_error->setText(error ? m_context.translator.t(*error) : QString());
    m_error->setVisible(error.has_value());
    const auto &notice = m_context.gate.notice();
    // The notice may use {{email}}, filled from the forgot-password field, e.g. to name where a
    // reset mail went.
    m_notice->setText(notice ? m_context.translator.t(*notice, {{QStringLiteral("email"), m_forgot_email->text()}})
                             : QString());
    m_notice->setVisible(notice.has_value());
    // "Continue without an account" only makes sense when there is an account to skip.
    if (auto *offline = findChild<QPushButton *>(QStringLiteral("continueOffline")))
        offline->setVisible(m_context.gate.remoteConfigured());
}

void AuthScreens::set_busy(bool busy)
{
    // Disabling the stack greys out every page and its fields, while the message labels outside it
    // stay readable.
    m_pages->setEnabled(!busy);
}

SetPasswordScreen::SetPasswordScreen(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("setPasswordScreen"));
    const Translator &tr = m_context.translator;
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(tr, this, column);
    auto *heading = new QLabel(tr.t(QStringLiteral("auth:newPasswordTitle")), frame);
    auto *password = new QLineEdit(frame);
    password->setObjectName(QStringLiteral("newPassword"));
    password->setPlaceholderText(tr.t(QStringLiteral("auth:newPassword")));
    password->setAccessibleName(password->placeholderText());  // the only label, gone once typed over
    password->setEchoMode(QLineEdit::Password);
    auto *confirm = new QLineEdit(frame);
    confirm->setObjectName(QStringLiteral("confirmNewPassword"));
    confirm->setPlaceholderText(tr.t(QStringLiteral("auth:confirmNewPassword")));
    confirm->setAccessibleName(confirm->placeholderText());
    confirm->setEchoMode(QLineEdit::Password);
    auto *submit = new QPushButton(tr.t(QStringLiteral("auth:updatePassword")), frame);
    submit->setObjectName(QStringLiteral("updatePassword"));
    m_error = message_label(QStringLiteral("errorText"), frame);
    // Only the button is disabled while the request runs, not the fields.
    connect(submit, &QPushButton::clicked, this, [this, password, confirm, submit] {
        submit->setEnabled(false);
        QCoro::connect(m_context.gate.set_new_password(password->text(), confirm->text()), this, [this, submit](bool done) {
            submit->setEnabled(true);
            // Success is reported as a toast because this screen has no notice label; failures
            // arrive as the gate's error.
            if (done)
                m_context.toasts.toast(m_context.translator.t(QStringLiteral("auth:passwordUpdated")),
                                       QStringLiteral("success"));
        });
    });
    // This screen mirrors only the gate's error, through its own label.
    connect(&m_context.gate, &SignInGate::changed, this, [this] {
        const auto &error = m_context.gate.error();
        m_error->setText(error ? m_context.translator.t(*error) : QString());
        m_error->setVisible(error.has_value());
    });
    // Return in either field acts as a click, and clicking a disabled button does nothing, so
    // Return cannot send again while a request is waiting.
    for (QLineEdit *edit : {password, confirm})
        connect(edit, &QLineEdit::returnPressed, submit, &QPushButton::click);
    column->addWidget(heading);
    column->addWidget(password);
    column->addWidget(confirm);
    column->addWidget(submit);
    column->addWidget(m_error);
}

}  // namespace quelvane::ui
