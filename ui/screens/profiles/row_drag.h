#pragma once

#include <QPoint>

#include <optional>
#include <utility>

namespace quelvane::ui {

/// A row dragged to a new place in a list. A press only becomes a drag once the pointer moved
/// `threshold` pixels, so a click stays a click.
class RowDrag
{
public:
    static constexpr int threshold = 5;

    void press(int row, QPoint at);
    /// The pointer moved with the button held; true while (and once) it is a drag.
    bool move(QPoint at);
    /// The button came up over `row`. Answers {from, to} when a drag ends on another row; the drag
    /// is over either way.
    std::optional<std::pair<int, int>> release(int row);
    void cancel();

    bool dragging() const { return m_dragging; }
    int source() const { return m_row; }

private:
    int m_row = -1;
    QPoint m_start;
    bool m_dragging = false;
};

}  // namespace quelvane::ui
