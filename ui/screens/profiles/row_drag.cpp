/*
 * Tracks one press, move and release on a list row. A press records the row, moves become a drag
 * once the threshold is reached, and a release reports the move and resets.
 */
#include "screens/profiles/row_drag.h"

namespace quelvane::ui {

void RowDrag::press(int row, QPoint at)
{
    m_row = row;
    m_start = at;
    m_dragging = false;
}

bool RowDrag::move(QPoint at)
{
    // This uses Manhattan distance: 3 pixels right plus 2 down gives 5, which reaches the
    // threshold.
    if (m_row >= 0 && !m_dragging && (at - m_start).manhattanLength() >= threshold)
        m_dragging = true;
    return m_dragging;
}

std::optional<std::pair<int, int>> RowDrag::release(int row)
{
    const bool dragged = m_dragging;
    const int from = m_row;
    cancel();
    if (!dragged || from < 0 || row < 0 || row == from)
        return std::nullopt;
    return std::pair(from, row);
}

void RowDrag::cancel()
{
    m_row = -1;
    m_dragging = false;
}

}  // namespace quelvane::ui
