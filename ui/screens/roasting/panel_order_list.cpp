/*
 * Holds keyed panels in a vertical layout and lets the operator reorder them by press-and-hold
 * dragging. An event filter on each added panel turns a held press that moves far enough into a
 * QDrag carrying the panel's key. dropEvent turns the pointer's height into a place in the order
 * and calls movePanel. movePanel lays the panels out again through applyOrder and emits
 * orderChanged only when the order really changed. normalised_panel_order and merge_panel_order
 * reconcile a stored order with the known keys and with the order of the panels on show.
 */
#include "screens/roasting/panel_order_list.h"

#include "widgets/tab_order.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace quelvane::ui {
namespace {

// MIME type of a panel drag; its data is the panel's key in UTF-8, and drags carrying anything
// else are not accepted.
const QString panel_mime = QStringLiteral("application/x-quelvane-panel");

}  // namespace

// Keeps the stored keys that are known defaults, each once, then appends the defaults still
// missing in their default order. Stored [bt, x, bt, et] with defaults [et, bt, burner] gives [bt,
// et, burner].
QStringList normalised_panel_order(const QStringList &stored, const QStringList &defaults)
{
    QStringList out;
    for (const QString &key : stored)
        if (defaults.contains(key) && !out.contains(key))
            out << key;
    for (const QString &key : defaults)
        if (!out.contains(key))
            out << key;
    return out;
}

// Writes the shown panels' order into the slots they held in the stored order and leaves the other
// keys where they were. Stored [a, b, c, d] with shown [c, a] gives [c, b, a, d].
QStringList merge_panel_order(const QStringList &stored, const QStringList &shown_order)
{
    QStringList out = stored;
    int next = 0;
    for (QString &key : out)
        if (shown_order.contains(key) && next < shown_order.size())
            key = shown_order.at(next++);
    // Shown panels the stored order did not hold yet go at its end.
    for (; next < shown_order.size(); ++next)
        if (!out.contains(shown_order.at(next)))
            out << shown_order.at(next);
    return out;
}

PanelOrderList::PanelOrderList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panelOrderList"));
    setAcceptDrops(true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
}

void PanelOrderList::addPanel(const QString &key, QWidget *panel)
{
    panel->setParent(this);
    panel->setProperty("panelKey", key);
    // The filter receives the panel's mouse events, which start drags; the panelKey property marks
    // the widget as one of this list's panels.
    panel->installEventFilter(this);
    m_panels[key] = panel;
    m_column->addWidget(panel);
}

// Takes the known keys in the given order, each once, then the panels the order leaves out, in
// m_panels' order; unknown keys are ignored. Every panel is taken out of the layout and added back
// in that order.
void PanelOrderList::applyOrder(const QStringList &order)
{
    QStringList keys;
    for (const QString &key : order)
        if (m_panels.count(key) && !keys.contains(key))
            keys << key;
    for (const auto &[key, panel] : m_panels)
        if (!keys.contains(key))
            keys << key;
    for (const auto &[key, panel] : m_panels)
        m_column->removeWidget(panel);
    for (const QString &key : keys)
        m_column->addWidget(m_panels.at(key));
    follow_layout_in_tab_order(this);  // Tab goes through the panels in their new order
}

QStringList PanelOrderList::order() const
{
    QStringList keys;
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget *panel = m_column->itemAt(i)->widget())
            keys << panel->property("panelKey").toString();
    return keys;
}

void PanelOrderList::movePanel(const QString &key, int index)
{
    // The index counts places after the panel has been taken out and is clamped to 0..size, so an
    // index that is too large puts the panel last.
    QStringList keys = order();
    const auto from = keys.indexOf(key);
    if (from < 0)
        return;
    keys.removeAt(from);
    keys.insert(std::clamp(index, 0, static_cast<int>(keys.size())), key);
    // An unchanged order neither lays the panels out again nor emits orderChanged.
    if (keys == order())
        return;
    applyOrder(keys);
    Q_EMIT orderChanged(keys);
}

int PanelOrderList::index_at(int y) const
{
    // The place before the first shown panel whose middle lies below the pointer.
    const QStringList keys = order();
    int index = 0;
    for (const QString &key : keys) {
        const QWidget *panel = m_panels.at(key);
        // Hidden panels are skipped for the pointer test, but the indexes still count them as
        // places in the full order. With A centred at 50, B hidden and C centred at 150, a pointer
        // at y 100 gives 2, the place of C.
        if (panel->isHidden())
            continue;
        if (y < panel->geometry().center().y())
            return static_cast<int>(keys.indexOf(key));
        index = static_cast<int>(keys.indexOf(key)) + 1;
    }
    return index;
}

bool PanelOrderList::eventFilter(QObject *watched, QEvent *event)
{
    auto *panel = qobject_cast<QWidget *>(watched);
    if (!panel || !panel->property("panelKey").isValid())
        return QWidget::eventFilter(watched, event);
    // A left press arms a drag for that panel and starts timing the hold.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_pressed = panel->property("panelKey").toString();
        m_press_at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        m_held.start();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressed.clear();
    } else if (event->type() == QEvent::MouseMove && !m_pressed.isEmpty()) {
        const QPoint moved = static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_press_at;
        // Movement within the tolerance is passed on, so a click still reaches the panel.
        if (moved.manhattanLength() <= move_tolerance_px)
            return false;
        // A quick swipe is not a drag: the press has to be held first.
        if (m_held.elapsed() < hold_ms) {
            m_pressed.clear();
            return false;
        }
        // The press is cleared before the drag so that later moves do not start another one, and
        // the move event is consumed.
        const QString key = m_pressed;
        m_pressed.clear();
        start_drag(key);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PanelOrderList::start_drag(const QString &key)
{
    QWidget *panel = m_panels.at(key);
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(panel_mime, key.toUtf8());
    drag->setMimeData(mime);
    drag->setPixmap(panel->grab());
    // The hot spot is where the pointer sits on the panel, so the picture keeps its place under
    // the pointer; exec returns once the drag is dropped or cancelled.
    drag->setHotSpot(panel->mapFromGlobal(QCursor::pos()));
    drag->exec(Qt::MoveAction);
}

void PanelOrderList::dragEnterEvent(QDragEnterEvent *event)
{
    // Only panel drags are accepted; any other drag is left unaccepted.
    if (event->mimeData()->hasFormat(panel_mime))
        event->acceptProposedAction();
}

void PanelOrderList::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(panel_mime))
        event->acceptProposedAction();
}

void PanelOrderList::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(panel_mime))
        return;
    const QString key = QString::fromUtf8(event->mimeData()->data(panel_mime));
    int index = index_at(event->position().toPoint().y());
    // Taking the panel out first shifts the places below it up by one.
    if (const auto from = order().indexOf(key); from >= 0 && from < index)
        --index;
    // With the order [A, B, C] and A dropped between B and C, index_at gives 2, which is lowered
    // to 1, and movePanel makes [B, A, C].
    movePanel(key, index);
    event->acceptProposedAction();
}

}  // namespace quelvane::ui
