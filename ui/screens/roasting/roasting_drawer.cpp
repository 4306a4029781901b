/*
 * Draws a right-hand drawer that slides over its parent by animating its position, holding tabs
 * for loaded triggers, switch cards and the chart legend. `place` sets its size and top edge, and
 * `open` and `close` animate it between the parent's right edge and its resting place. An
 * application-wide event filter is installed only while the drawer is open, so Escape or a press
 * outside closes it whichever widget has the focus.
 */
#include "screens/roasting/roasting_drawer.h"

#include "screens/roasting/chart_legend.h"
#include "screens/roasting/loaded_triggers_view.h"
#include "screens/roasting/switch_cards.h"
#include "services/translator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quelvane::ui {

RoastingDrawer::RoastingDrawer(UiContext &context, std::vector<bool> flags, QWidget *parent) : QFrame(parent), m_context(context)
{
    setObjectName(QStringLiteral("roastingDrawer"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    const auto t = [&](const char *key) { return m_context.translator.t(QStringLiteral("roasting:drawer.") + QLatin1String(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("drawerTabs"));
    m_triggers = new LoadedTriggersView(m_context, m_tabs);
    m_tabs->addTab(m_triggers, t("triggers"));
    auto *switch_scroll = new QScrollArea(m_tabs);
    switch_scroll->setWidgetResizable(true);
    switch_scroll->setFrameShape(QFrame::NoFrame);
    switch_scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the switches, which it scrolls into view
    m_switches = new SwitchCards(m_context, switch_scroll);
    switch_scroll->setWidget(m_switches);
    m_tabs->addTab(switch_scroll, t("controls"));
    // The visibility flags go to the legend, which reports changes through its `flagsChanged`
    // signal.
    m_legend = new ChartLegend(m_context, std::move(flags), m_tabs);
    m_tabs->addTab(m_legend, t("legend"));
    column->addWidget(m_tabs);

    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(160);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // `finished` also fires after sliding in; only the end of a slide-out hides the frame.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    // The drawer starts hidden and closed.
    hide();
}

RoastingDrawer::~RoastingDrawer()
{
    // Covers destruction while open; removing a filter that is not installed does nothing.
    qApp->removeEventFilter(this);
}

// Negative tops clamp to 0; the width is `drawer_width` or the parent's width if smaller, and the
// height is what remains below `top`. E.g. a 1200x800 parent with top 90 gives 380x710, moved to x
// 820 when open.
void RoastingDrawer::place(int top)
{
    if (!parentWidget())
        return;
    m_top = std::max(0, top);
    const QRect area = parentWidget()->rect();
    resize(std::min(drawer_width, area.width()), std::max(0, area.height() - m_top));
    // During a slide the animation owns the position; while closed, `open` sets the start point
    // itself.
    if (m_open && m_slide->state() != QAbstractAnimation::Running)
        move(area.width() - width(), m_top);
}

void RoastingDrawer::open()
{
    if (m_open)
        return;
    m_open = true;
    // Sizing first makes `width()` correct for the end point computed below.
    place(m_top);
    const int right = parentWidget() ? parentWidget()->width() : width();
    show();
    raise();
    // Stopping first lets a reopen during a slide-out restart cleanly from the off-screen point.
    m_slide->stop();
    m_slide->setStartValue(QPoint(right, m_top));
    m_slide->setEndValue(QPoint(right - width(), m_top));
    m_slide->start();
    // Escape and a click anywhere outside close it, whichever widget has the focus.
    qApp->installEventFilter(this);
    Q_EMIT openChanged(true);
}

void RoastingDrawer::close()
{
    if (!m_open)
        return;
    m_open = false;
    // The filter goes at once, so presses during the slide-out are not examined.
    qApp->removeEventFilter(this);
    const int right = parentWidget() ? parentWidget()->width() : width();
    m_slide->stop();
    // Starting from the current position lets an interrupted slide-in reverse without a jump.
    m_slide->setStartValue(pos());
    m_slide->setEndValue(QPoint(right, m_top));
    m_slide->start();
    Q_EMIT openChanged(false);
}

bool RoastingDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_open)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        // Returning true consumes the key, so Escape closes only the drawer and reaches no other
        // widget.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Popups (a tab's menu, a combo's list) belong to the drawer although they sit outside it.
        if (widget && widget->window() == window() && !isAncestorOf(widget) && widget != this
            && !widget->property("opensDrawer").toBool()) {
            const QPoint at = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            if (!rect().contains(at))
                close();
        }
    }
    // Presses are never consumed here, so the click outside still reaches its target.
    return QFrame::eventFilter(watched, event);
}

}  // namespace quelvane::ui
