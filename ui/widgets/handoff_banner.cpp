/*
 * Shows an incoming handoff request as a frame floating over the window and lets the user accept
 * or reject it. The banner is a child of the window that is placed by hand rather than by a
 * layout, and it refits on each window resize through an event filter. refresh reads the
 * receiver's pending context and hides the banner when there is none. Otherwise it fills in the
 * request line and enables Accept only once the receiver reports it can accept. Clicks go straight
 * to the receiver's accept and reject slots, and a withdrawn request becomes a warning toast.
 */
#include "widgets/handoff_banner.h"

#include "handoff/handoff_receiver.h"
#include "services/toast_service.h"
#include "services/translator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quelvane::ui {

QString handoff_request_line(const Translator &translator, const HandoffContext &context)
{
    // Reads one string field of the session JSON. A missing key or a non-string value yields an
    // empty string, which moves on to the next fallback.
    const auto text = [&](const char *key) {
        const auto it = context.session.find(key);
        return it != context.session.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                              : QString();
    };
    QString bean = text("beanName");
    if (bean.isEmpty())
        bean = text("beanId");
    // A live roast often has no bean chosen yet; its profile still tells the roaster which roast it is.
    if (bean.isEmpty())
        bean = text("profileName");
    // The bt slot always shows a dash; no temperature is read here.
    return translator.t(QStringLiteral("handoff:bannerLine"),
                        {{QStringLiteral("bean"), bean},
                         {QStringLiteral("elapsed"), handoff_elapsed_text(context.elapsed_time)},
                         {QStringLiteral("bt"), QStringLiteral("—")}});
}

HandoffBanner::HandoffBanner(const Translator &translator, ToastService &toasts, HandoffReceiver &receiver,
                             QWidget *window)
    : QFrame(window), m_tr(translator), m_receiver(receiver)
{
    setObjectName(QStringLiteral("handoffBanner"));
    setStyleSheet(QStringLiteral(
        "QFrame#handoffBanner { background: #1e3a8a; border: 1px solid #3b82f6; border-radius: 10px; }"
        " QFrame#handoffBanner QLabel { color: white; background: transparent; }"
        " QPushButton#handoffAccept { background: #22c55e; color: #052e16; font-weight: 700; border-radius: 6px;"
        " padding: 8px 16px; } QPushButton#handoffAccept:disabled { background: #4b5563; color: #d1d5db; }"
        " QPushButton#handoffReject { background: transparent; color: white; border: 1px solid #93c5fd;"
        " border-radius: 6px; padding: 8px 16px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(16);
    auto *text = new QVBoxLayout;
    auto *title = new QLabel(m_tr.t(QStringLiteral("handoff:bannerTitle")), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    text->addWidget(title);
    // The bean's name comes from the other device: shown as text, never as markup.
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("handoffLine"));
    m_line->setTextFormat(Qt::PlainText);
    text->addWidget(m_line);
    m_transfer = new QLabel(m_tr.t(QStringLiteral("handoff:transferring")), this);
    text->addWidget(m_transfer);
    // Stretch 1 gives the text column all spare width, which pushes the buttons to the right edge.
    row->addLayout(text, 1);

    auto *reject = new QPushButton(m_tr.t(QStringLiteral("handoff:reject")), this);
    reject->setObjectName(QStringLiteral("handoffReject"));
    connect(reject, &QPushButton::clicked, &m_receiver, &HandoffReceiver::reject);
    row->addWidget(reject);
    // "&" in a button's text marks a shortcut letter; this one is meant as it is written.
    m_accept = new QPushButton(m_tr.t(QStringLiteral("handoff:accept")).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    m_accept->setObjectName(QStringLiteral("handoffAccept"));
    connect(m_accept, &QPushButton::clicked, &m_receiver, &HandoffReceiver::accept);
    row->addWidget(m_accept);

    connect(&m_receiver, &HandoffReceiver::pendingChanged, this, &HandoffBanner::refresh);
    // The reason arrives as a translation key and is translated here. toasts is captured by
    // reference, so the ToastService must outlive the banner.
    connect(&m_receiver, &HandoffReceiver::withdrawn, this, [this, &toasts](const QString &reason) {
        toasts.toast(m_tr.t(reason), QStringLiteral("warning"));
    });
    // The banner watches the window to follow its resizes; eventFilter acts only when the watched
    // object is the parent, which is this window.
    window->installEventFilter(this);
    refresh();
}

bool HandoffBanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is always passed on; the banner never filters it out.
    return QFrame::eventFilter(watched, event);
}

void HandoffBanner::refresh()
{
    const auto &context = m_receiver.pendingContext();
    if (!context) {
        hide();
        return;
    }
    m_line->setText(handoff_request_line(m_tr, *context));
    // Both lines follow the same canAccept answer: while the recording is still arriving, the
    // transferring note shows and Accept stays disabled.
    m_transfer->setVisible(!m_receiver.canAccept());
    m_accept->setEnabled(m_receiver.canAccept());
    place();
    show();
    // raise keeps the banner above sibling widgets that were shown after it.
    raise();
}

void HandoffBanner::place()
{
    const QWidget *window = parentWidget();
    if (!window)
        return;
    // The banner is at most 720 px wide and keeps 16 px free on each side of narrow windows. For
    // example, a 600 px window gives width 568 and a left edge of 16, while a 1000 px window gives
    // 720 at x 140. The top sits 56 px down.
    const int width = std::min(720, window->width() - 32);
    resize(width, sizeHint().height());
    move((window->width() - width) / 2, 56);
}

}  // namespace quelvane::ui
