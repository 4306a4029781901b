/*
 * Gives an item view keyboard equivalents of its click actions. answer_item_keys creates a filter
 * that is parented to the view, so it is deleted with the view. The filter sees key presses before
 * the view does. Enter or Return and Space with no modifier (the keypad modifier is allowed) call
 * the matching callback with the current cell, and the select-all shortcut calls select_all. A key
 * whose callback is empty reaches the view unchanged.
 */
#include "widgets/item_keys.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace quelvane::ui {
namespace {

class ItemKeyFilter : public QObject
{
public:
    ItemKeyFilter(QAbstractItemView &view, ItemKeys keys) : QObject(&view), m_view(view), m_keys(std::move(keys))
    {
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_view || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_view.currentIndex();
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_keys.enter) {
            if (current.isValid())
                m_keys.enter(current);
            // Consumed even when no cell is current, so once enter is set the view's own Enter
            // handling never runs.
            return true;
        }
        if (plain && key->key() == Qt::Key_Space && m_keys.space) {
            if (current.isValid())
                m_keys.space(current);
            return true;
        }
        if (key->matches(QKeySequence::SelectAll) && m_keys.select_all) {
            m_keys.select_all();
            return true;
        }
        return false;
    }

private:
    QAbstractItemView &m_view;
    ItemKeys m_keys;
};

}  // namespace

void answer_item_keys(QAbstractItemView &view, ItemKeys keys)
{
    // The filter's lifetime is tied to the view through its QObject parent, so nothing here keeps
    // the pointer.
    new ItemKeyFilter(view, std::move(keys));
}

}  // namespace quelvane::ui
