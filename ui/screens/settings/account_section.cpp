/*
 * Builds the settings account section once, then shows, hides and fills its parts from the sign-in
 * gate. The parts are a signed-out block with a login button or a service note, a profile card
 * with badge, name, email and log-out, and a note for sessions that are kept only in memory.
 * refresh runs on every gate change and reads the gate's user, whether the remote service is
 * configured, and the auth client's config and session persistence.
 */
#include "screens/settings/account_section.h"

#include "services/auth_client.h"
#include "services/translator.h"
#include "stores/account_format.h"
#include "stores/sign_in_gate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

// Makes a wrapping label named "mutedText" for styling; callers may rename it, as the service note
// and email labels do.
QLabel *muted(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("mutedText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);  // account data comes from outside: never read it as markup
    return label;
}

}  // namespace

AccountSection::AccountSection(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    const Translator &tr = m_context.translator;
    setObjectName(QStringLiteral("accountSection"));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(tr.t(QStringLiteral("settings:account.title")), this);
    title->setObjectName(QStringLiteral("viewHeading"));
    column->addWidget(title);
    column->addSpacing(8);

    m_signed_out = new QWidget(this);
    auto *signed_out = new QVBoxLayout(m_signed_out);
    signed_out->setContentsMargins(0, 0, 0, 0);
    auto *required = new QLabel(tr.t(QStringLiteral("settings:account.loginRequired")), m_signed_out);
    required->setObjectName(QStringLiteral("loginRequired"));
    signed_out->addWidget(required);
    m_service_note = muted(QString(), m_signed_out);
    m_service_note->setObjectName(QStringLiteral("serviceNote"));
    signed_out->addWidget(m_service_note);
    m_login = new QPushButton(tr.t(QStringLiteral("settings:account.login")), m_signed_out);
    m_login->setObjectName(QStringLiteral("accountLogin"));
    // Signing in is left to the gate; its changed signal brings this section back through refresh.
    connect(m_login, &QPushButton::clicked, this, [this] { m_context.gate.show_sign_in(); });
    signed_out->addWidget(m_login, 0, Qt::AlignLeft);
    column->addWidget(m_signed_out);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("authCard"));
    m_card = card;
    auto *card_column = new QVBoxLayout(card);
    card_column->addWidget(new QLabel(tr.t(QStringLiteral("settings:account.profile")), card));
    auto *row = new QHBoxLayout;
    m_badge = new QLabel(card);
    m_badge->setObjectName(QStringLiteral("userBadge"));
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(32, 32);
    auto *names = new QVBoxLayout;
    m_name = new QLabel(card);
    m_name->setObjectName(QStringLiteral("accountName"));
    m_name->setTextFormat(Qt::PlainText);
    m_email = muted(QString(), card);
    m_email->setObjectName(QStringLiteral("accountEmail"));
    names->addWidget(m_name);
    names->addWidget(m_email);
    row->addWidget(m_badge);
    row->addLayout(names, 1);
    card_column->addLayout(row);
    auto *logout = new QPushButton(tr.t(QStringLiteral("settings:account.logout")), card);
    logout->setObjectName(QStringLiteral("accountLogout"));
    // The log-out result is discarded; the gate's changed signal is what updates the section.
    connect(logout, &QPushButton::clicked, this, [this] { QCoro::connect(m_context.gate.log_out(), this, [] {}); });
    card_column->addWidget(logout, 0, Qt::AlignLeft);
    column->addWidget(card);

    m_memory_note = muted(tr.t(QStringLiteral("settings:account.memoryOnly")), this);
    m_memory_note->setObjectName(QStringLiteral("memoryOnlyNote"));
    column->addWidget(m_memory_note);
    column->addStretch(1);

    connect(&m_context.gate, &SignInGate::changed, this, &AccountSection::refresh);
    refresh();
}

void AccountSection::refresh()
{
    const Translator &tr = m_context.translator;
    const auto &user = m_context.gate.user();
    const bool configured = m_context.gate.remoteConfigured();

    // The signed-out block and the profile card use opposite conditions, so exactly one of them is
    // visible.
    m_signed_out->setVisible(!user);
    const QString refusal = m_context.auth.config().refusal;
    // A non-empty refusal from the auth config is itself used as the translation key; otherwise
    // the generic not-configured text is shown.
    m_service_note->setText(tr.t(refusal.isEmpty() ? QStringLiteral("settings:account.notConfigured") : refusal));
    // The note shows only when the service is not configured and the login button only when it is,
    // so the two never show together.
    m_service_note->setVisible(!configured);
    m_login->setVisible(configured);

    m_card->setVisible(user.has_value());
    // Labels are emptied when signed out, so the previous user's data does not stay in hidden
    // widgets.
    m_badge->setText(user ? badge_letter(*user) : QString());
    m_name->setText(user ? display_name(*user) : QString());
    m_email->setText(user ? user->email : QString());

    // Needs all three: a configured service, a signed-in user, and a session the auth client does
    // not keep persistently.
    m_memory_note->setVisible(configured && user && !m_context.auth.session_persistent());
}

}  // namespace quelvane::ui
