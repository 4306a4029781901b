/*
 * Builds the handoff controls for the sending side: a header widget whose parts follow the
 * roasting store's handoff mode, and a badge over the chart while this device monitors.
 * HandoffIndicator and MonitoringBadge both re-read RoastingStore::handoff() on each
 * handoffChanged signal and show only the parts that match the current mode. The indicator also
 * refreshes when the sender's availability changes. Both use MonitoringLine, which shows the
 * monitoring text beside the eye glyph, or, in icon-only form, as its tool tip and accessible
 * name.
 */
#include "widgets/handoff_indicator.h"

#include "handoff/handoff_sender.h"
#include "services/translator.h"
#include "stores/roasting_store.h"
#include "widgets/accessibility.h"
#include "widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace quelvane::ui {

QString handoff_monitoring_text(const Translator &translator, const QString &device)
{
    // An empty device name falls back to the translated wording for another device.
    const QString shown = device.isEmpty() ? translator.t(QStringLiteral("handoff:otherDevice")) : device;
    return translator.t(QStringLiteral("handoff:monitoring"), {{QStringLiteral("device"), shown}});
}

MonitoringLine::MonitoringLine(const Translator &translator, int icon_size, Form form, QWidget *parent)
    : QWidget(parent), m_tr(translator), m_form(form)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *eye = new QLabel(icon_text(AppIcon::monitoring), this);
    eye->setFont(icon_font(icon_size));
    // The icon font's glyph: the line (or, icon only, this widget's own name) says what it means.
    mark_decorative(eye);
    row->addWidget(eye);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("handoffMonitoring"));
    // The device name comes from the other device.
    m_text->setTextFormat(Qt::PlainText);
    // In icon-only form the label still receives the text but stays hidden.
    m_text->setVisible(form == Form::iconAndText);
    row->addWidget(m_text);
    // Starts with the unknown-device wording until a device is set.
    setDevice({});
}

void MonitoringLine::setDevice(const QString &device)
{
    const QString line = handoff_monitoring_text(m_tr, device);
    m_text->setText(line);
    if (m_form == Form::iconOnly) {
        // Tool tips render rich text; the device name comes from the other device.
        setToolTip(line.toHtmlEscaped());
        // The accessible name takes the plain, unescaped line.
        setAccessibleName(line);
    }
}

HandoffIndicator::HandoffIndicator(const Translator &translator, RoastingStore &roasting, HandoffSender &sender,
                                   Confirm confirm, QWidget *parent)
    : QWidget(parent), m_tr(translator), m_roasting(roasting), m_sender(sender), m_confirm(std::move(confirm))
{
    setObjectName(QStringLiteral("handoffIndicator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    m_button = new QPushButton(m_tr.t(QStringLiteral("handoff:button")), this);
    m_button->setObjectName(QStringLiteral("handoffButton"));
    m_button->setMinimumHeight(40);
    // this->confirm() calls the member function, which uses the injected callback when there is
    // one and the built-in dialog otherwise; initiate runs only on a yes.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (this->confirm())
            m_sender.initiate();
    });
    row->addWidget(m_button);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("handoffProgress"));
    m_progress->setRange(0, 100);
    m_progress->setMinimumWidth(140);
    // %p is QProgressBar's percentage placeholder; it is passed through the translation so the
    // translated text keeps it.
    m_progress->setFormat(m_tr.t(QStringLiteral("handoff:sending"), {{QStringLiteral("progress"), QStringLiteral("%p")}}));
    row->addWidget(m_progress);

    m_waiting = new QLabel(m_tr.t(QStringLiteral("handoff:waiting")), this);
    m_waiting->setObjectName(QStringLiteral("handoffWaiting"));
    row->addWidget(m_waiting);
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("handoffCancel"));
    m_cancel->setText(QStringLiteral("✕"));
    m_cancel->setToolTip(m_tr.t(QStringLiteral("handoff:cancel")));
    // Cancel goes straight to the sender; the view changes only once the store reports a new mode.
    connect(m_cancel, &QToolButton::clicked, &m_sender, &HandoffSender::cancel);
    row->addWidget(m_cancel);

    m_monitoring = new MonitoringLine(m_tr, 20, MonitoringLine::Form::iconOnly, this);
    row->addWidget(m_monitoring);

    connect(&m_roasting, &RoastingStore::handoffChanged, this, &HandoffIndicator::refresh);
    connect(&m_sender, &HandoffSender::availabilityChanged, this, &HandoffIndicator::refresh);
    refresh();
}

void HandoffIndicator::refresh()
{
    const HandoffState &state = m_roasting.handoff();
    // The Handoff button needs normal mode and an available sender. Every other part matches
    // exactly one mode, so the parts of two modes never show at once.
    m_button->setVisible(state.mode == HandoffMode::normal && m_sender.isAvailable());
    m_progress->setVisible(state.mode == HandoffMode::sending);
    // The bar's range is 0 to 100, so sendProgress is read as a percentage. It is set even while
    // the bar is hidden.
    m_progress->setValue(state.sendProgress);
    m_waiting->setVisible(state.mode == HandoffMode::waiting);
    m_cancel->setVisible(state.mode == HandoffMode::waiting);
    m_monitoring->setVisible(state.mode == HandoffMode::monitoring);
    // The device is pushed on every refresh, so the tool tip stays current even while the sign is
    // hidden.
    m_monitoring->setDevice(state.device);
}

bool HandoffIndicator::confirm()
{
    // An injected callback replaces the dialog entirely.
    if (m_confirm)
        return m_confirm();
    QMessageBox box(QMessageBox::Question, m_tr.t(QStringLiteral("handoff:confirmTitle")),
                    m_tr.t(QStringLiteral("handoff:confirmText")), QMessageBox::NoButton, window());
    box.addButton(m_tr.t(QStringLiteral("handoff:reject")), QMessageBox::RejectRole);
    auto *go = box.addButton(m_tr.t(QStringLiteral("handoff:confirm")), QMessageBox::AcceptRole);
    box.exec();
    // Only the confirm button counts as yes; any other way of closing the box returns false.
    return box.clickedButton() == go;
}

MonitoringBadge::MonitoringBadge(const Translator &translator, RoastingStore &roasting, QWidget *chart)
    : QFrame(chart), m_roasting(roasting)
{
    setObjectName(QStringLiteral("monitoringBadge"));
    setStyleSheet(QStringLiteral("QFrame#monitoringBadge { background: rgba(37, 99, 235, 220); border-radius: 16px; }"
                                 " QFrame#monitoringBadge QLabel { color: white; background: transparent;"
                                 " font-size: 15px; font-weight: 600; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    m_line = new MonitoringLine(translator, 20, MonitoringLine::Form::iconAndText, this);
    row->addWidget(m_line);
    // Watching the chart lets the badge recentre whenever the chart is resized.
    chart->installEventFilter(this);
    connect(&m_roasting, &RoastingStore::handoffChanged, this, &MonitoringBadge::refresh);
    refresh();
}

bool MonitoringBadge::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void MonitoringBadge::refresh()
{
    const HandoffState &state = m_roasting.handoff();
    m_line->setDevice(state.device);
    // Outside monitoring mode the badge is hidden, but it is still placed and raised so it is
    // ready when shown.
    setVisible(state.mode == HandoffMode::monitoring);
    place();
    raise();
}

void MonitoringBadge::place()
{
    // adjustSize runs first so that width() is the badge's fitted width for centring. For example,
    // an 800 px chart with a 300 px badge gives x 250, 12 px from the top.
    adjustSize();
    if (const QWidget *chart = parentWidget())
        move((chart->width() - width()) / 2, 12);
}

}  // namespace quelvane::ui
