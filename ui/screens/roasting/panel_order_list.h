#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <map>

class QVBoxLayout;

namespace quelvane::ui {

/// The full stored order after the operator moved the shown panels into `shown_order`: every shown
/// panel takes the next place held by a shown panel, the others (panels this screen places
/// elsewhere, or hides for now) keep theirs.
QStringList merge_panel_order(const QStringList &stored, const QStringList &shown_order);

/// The stored order as the screen applies it: unknown names left out, missing panels appended in
/// their default order.
QStringList normalised_panel_order(const QStringList &stored, const QStringList &defaults);

/// A column of named panels the operator reorders by dragging one (held 100 ms, then moved more than
/// 5 px) onto another's place. It keeps no order of its own: the owner applies the stored one and
/// stores what `orderChanged` reports.
class PanelOrderList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int hold_ms = 100;
    static constexpr int move_tolerance_px = 5;

    explicit PanelOrderList(QWidget *parent = nullptr);

    /// Adds `panel` under `key` (at the end until an order is applied).
    void addPanel(const QString &key, QWidget *panel);
    /// Lays the panels out in `order`; names without a panel are skipped.
    void applyOrder(const QStringList &order);
    /// The panels' keys top to bottom.
    QStringList order() const;
    /// Moves the panel `key` to position `index` among the panels and reports the new order.
    void movePanel(const QString &key, int index);

Q_SIGNALS:
    void orderChanged(const QStringList &order);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int index_at(int y) const;
    void start_drag(const QString &key);

    QVBoxLayout *m_column = nullptr;
    std::map<QString, QWidget *> m_panels;
    QString m_pressed;
    QPoint m_press_at;
    QElapsedTimer m_held;
};

}  // namespace quelvane::ui
