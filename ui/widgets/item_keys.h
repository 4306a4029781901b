#pragma once

#include <QModelIndex>

#include <functional>

class QAbstractItemView;

namespace quelvane::ui {

/// What the keys do in a list or table that acts on clicks: item views tell of a click on a cell,
/// never of the same choice made from the keyboard. Each is left to the view when empty.
struct ItemKeys
{
    std::function<void(const QModelIndex &current)> enter = {};  ///< Enter or Return: what a click on the cell does
    std::function<void(const QModelIndex &current)> space = {};  ///< Space: tick or untick the row
    std::function<void()> select_all = {};                  ///< Control-A
};

/// Has `view` answer `keys` on its current cell.
void answer_item_keys(QAbstractItemView &view, ItemKeys keys);

}  // namespace quelvane::ui
