#include "widgets/tab_order.h"

#include <QGridLayout>
#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace quelvane::ui {
namespace {

constexpr const char *opener_property = "quelvaneTabAfter";
constexpr const char *pending_property = "quelvaneTabOrderPending";

bool tab_stop(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

/// Walks a window's widgets in reading order and writes down the ones Tab stops at.
class ReadingOrder
{
public:
    explicit ReadingOrder(QWidget *window)
    {
        for (QWidget *child : window->findChildren<QWidget *>()) {
            const auto opener = child->property(opener_property).value<QPointer<QWidget>>();
            if (opener && child->window() == window) {
                m_overlays.insert(opener.data(), child);
                m_placed.insert(child);
            }
        }
    }

    void visit(QWidget *widget)
    {
        if (m_seen.contains(widget))
            return;
        m_seen.insert(widget);
        if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            // A tab widget hands its focus to its bar and stands for the bar in the chain, at the
            // place it was made: from there Tab would go back to the bar, wherever the bar now is.
            // The bar takes the focus itself, and then each page in turn.
            if (tabs->focusProxy() == tabs->tabBar()) {
                tabs->setFocusProxy(nullptr);
                tabs->setFocusPolicy(Qt::NoFocus);
            }
            visit(tabs->tabBar());
            for (int i = 0; i < tabs->count(); ++i)
                visit(tabs->widget(i));
        } else if (QWidget *proxy = widget->focusProxy(); proxy && widget->isAncestorOf(proxy)) {
            // Any other control made of parts goes as one.
            m_stops.push_back(widget);
        } else {
            const bool stop = tab_stop(widget) && !widget->focusProxy();
            if (stop)
                m_stops.push_back(widget);
            // A control's own parts (a spin box's field, a view's scroll bars) are its business.
            if (stop && widget->layout() == nullptr && !qobject_cast<QScrollArea *>(widget)) {
                visit_overlays(widget);
                return;
            }
            if (auto *scroll = qobject_cast<QScrollArea *>(widget); scroll && scroll->widget())
                visit(scroll->widget());
            if (auto *splitter = qobject_cast<QSplitter *>(widget))
                for (int i = 0; i < splitter->count(); ++i)
                    visit(splitter->widget(i));
            if (QLayout *layout = widget->layout())
                visit(layout);
            // Children placed by hand (a chart's buttons, a toast over the window) follow what the
            // layouts hold, in the order they were made.
            for (QObject *child : widget->children()) {
                auto *inner = qobject_cast<QWidget *>(child);
                if (inner && !inner->isWindow() && !m_placed.contains(inner))
                    visit(inner);
            }
        }
        visit_overlays(widget);
    }

    /// The panels shown by a button that was never reached (hidden, say) keep their place at the end.
    void visit_unplaced()
    {
        for (QWidget *overlay : std::as_const(m_placed))
            visit(overlay);
    }

    const std::vector<QWidget *> &stops() const { return m_stops; }

private:
    void visit_overlays(QWidget *opener)
    {
        for (QWidget *overlay : m_overlays.values(opener))
            visit(overlay);
    }

    void visit(QLayout *layout)
    {
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            // A grid by its rows, each left to right, whatever order the cells were added in.
            std::vector<std::pair<std::pair<int, int>, QLayoutItem *>> cells;
            for (int i = 0; i < grid->count(); ++i) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(i, &row, &column, &rows, &columns);
                cells.push_back({{row, column}, grid->itemAt(i)});
            }
            std::stable_sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &cell : cells)
                visit(cell.second);
            return;
        }
        for (int i = 0; i < layout->count(); ++i)
            visit(layout->itemAt(i));
    }

    void visit(QLayoutItem *item)
    {
        if (QWidget *widget = item->widget())
            visit(widget);
        else if (QLayout *inner = item->layout())
            visit(inner);
    }

    QMultiHash<QWidget *, QWidget *> m_overlays;
    QSet<QWidget *> m_placed;  // the overlays, placed after their openers
    QSet<QWidget *> m_seen;
    std::vector<QWidget *> m_stops;
};

}  // namespace

void follow_layout_in_tab_order(QWidget *widget)
{
    if (widget == nullptr)
        return;
    // Builds come in bursts (a roaster connecting rebuilds several bars at once): one ordering after
    // them, once the replaced widgets are gone.
    QWidget *window = widget->window();
    if (window->property(pending_property).toBool())
        return;
    window->setProperty(pending_property, true);
    QMetaObject::invokeMethod(
        window,
        [window = QPointer<QWidget>(window)] {
            if (!window)
                return;
            window->setProperty(pending_property, false);
            ReadingOrder order(window);
            order.visit(window);
            order.visit_unplaced();
            const auto &stops = order.stops();
            for (std::size_t i = 1; i < stops.size(); ++i)
                QWidget::setTabOrder(stops[i - 1], stops[i]);
        },
        Qt::QueuedConnection);
}

void tab_after(QWidget *overlay, QWidget *opener)
{
    overlay->setProperty(opener_property, QVariant::fromValue(QPointer<QWidget>(opener)));
}

}  // namespace quelvane::ui
