/*
 * Shows the account part of the settings and rebuilds its body from the sign-in gate each time the
 * gate signals changed. The constructor puts a fixed title in the column, and rebuild swaps in a
 * new body beneath it. With no user signed in, the body holds a login notice plus either a login
 * button or a not-configured note. With a user, it holds a profile card with a log-out button, and
 * a memory-only note when the session is not persistent.
 */
#include "shell/account_section.h"

#include "services/auth_client.h"
#include "services/translator.h"
#include "shell/account_format.h"
#include "shell/sign_in_gate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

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
    setObjectName(QStringLiteral("accountSection"));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(m_context.translator.t(QStringLiteral("settings:account.title")), this);
    title->setObjectName(QStringLiteral("viewHeading"));
    column->addWidget(title);
    connect(&m_context.gate, &SignInGate::changed, this, &AccountSection::rebuild);
    rebuild();
}

void AccountSection::rebuild()
{
    const Translator &tr = m_context.translator;
    // Deleting the previous body also takes it and its buttons out of the layout, and their
    // connections go with them; on the first call it is still null and nothing is deleted.
    delete m_body;
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 8, 0, 0);

    const auto &user = m_context.gate.user();
    if (!user) {
        auto *required = new QLabel(tr.t(QStringLiteral("settings:account.loginRequired")), m_body);
        required->setObjectName(QStringLiteral("loginRequired"));
        column->addWidget(required);
        if (!m_context.gate.remoteConfigured()) {
            column->addWidget(muted(tr.t(QStringLiteral("settings:account.notConfigured")), m_body));
        } else {
            auto *login = new QPushButton(tr.t(QStringLiteral("settings:account.login")), m_body);
            login->setObjectName(QStringLiteral("accountLogin"));
            // Signing in is left to the gate; this section follows the outcome through the changed
            // signal it is connected to.
            connect(login, &QPushButton::clicked, this, [this] { m_context.gate.show_sign_in(); });
            column->addWidget(login, 0, Qt::AlignLeft);
        }
    } else {
        auto *card = new QFrame(m_body);
        card->setObjectName(QStringLiteral("authCard"));
        auto *card_column = new QVBoxLayout(card);
        card_column->addWidget(new QLabel(tr.t(QStringLiteral("settings:account.profile")), card));
        auto *row = new QHBoxLayout;
        auto *badge = new QLabel(badge_letter(*user), card);
        badge->setObjectName(QStringLiteral("userBadge"));
        badge->setTextFormat(Qt::PlainText);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(32, 32);
        auto *names = new QVBoxLayout;
        auto *name = new QLabel(display_name(*user), card);
        name->setObjectName(QStringLiteral("accountName"));
        name->setTextFormat(Qt::PlainText);
        auto *email = muted(user->email, card);
        email->setObjectName(QStringLiteral("accountEmail"));
        names->addWidget(name);
        names->addWidget(email);
        row->addWidget(badge);
        row->addLayout(names, 1);
        card_column->addLayout(row);
        auto *logout = new QPushButton(tr.t(QStringLiteral("settings:account.logout")), card);
        logout->setObjectName(QStringLiteral("accountLogout"));
        // The task from log_out is started and tied to this section; its result is ignored here,
        // and the view follows the gate through changed.
        connect(logout, &QPushButton::clicked, this, [this] { QCoro::connect(m_context.gate.log_out(), this, [] {}); });
        card_column->addWidget(logout, 0, Qt::AlignLeft);
        column->addWidget(card);
    }
    // Checking user again limits the note to signed-in sessions.
    if (m_context.gate.remoteConfigured() && !m_context.auth.session_persistent() && user) {
        auto *note = muted(tr.t(QStringLiteral("settings:account.memoryOnly")), m_body);
        note->setObjectName(QStringLiteral("memoryOnlyNote"));
        column->addWidget(note);
    }
    column->addStretch(1);
    // layout() is the column made in the constructor, so the body always sits below the title.
    layout()->addWidget(m_body);
}

}  // namespace quelvane::ui
