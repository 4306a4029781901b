/*
 * Shows the start delay's remaining seconds as one large centred figure over a dimmed layer the
 * size of its parent. It ignores the mouse, follows the parent's size through an event filter on
 * the parent, and stays hidden until showSeconds gets a value.
 */
#include "screens/roasting/countdown_overlay.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>

namespace quelvane::ui {

CountdownOverlay::CountdownOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("countdownOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (parent)
        parent->installEventFilter(this);
}

void CountdownOverlay::showSeconds(std::optional<int> seconds)
{
    // An empty value hides the overlay; a negative count is shown as 0.
    if (!seconds) {
        hide();
        return;
    }
    m_seconds = std::max(0, *seconds);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    update();
}

bool CountdownOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CountdownOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(9, 9, 11, 70));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(true);
    // The figure is half the shorter side but at least 120 px: 800×600 gives 300 px, and 200×150
    // gives 120 px.
    font.setPixelSize(std::max(120, std::min(width(), height()) / 2));
    painter.setFont(font);
    painter.setPen(QColor(59, 130, 246, 190));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_seconds));
}

}  // namespace quelvane::ui
