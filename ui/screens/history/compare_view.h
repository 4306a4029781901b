#pragma once

#include "data/batch_session.h"
#include "widgets/screen_context.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QHBoxLayout;
class QLabel;

namespace quelvane::ui {

class RoastChart;

/// Up to three batches on one roasting chart: BT, ET and BT RoR of each, aligned at its charge, with
/// its events, in the display unit; one colour per batch.
class CompareView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int max_batches = 3;

    explicit CompareView(UiContext &context, QWidget *parent = nullptr);

    /// Reads and draws the batches (the first three).
    QCoro::Task<void> compare(QList<RoastSession> sessions);

    RoastChart &chart() { return *m_chart; }
    /// How many batches are drawn.
    int batchCount() const { return m_drawn; }

Q_SIGNALS:
    void back();

private:
    UiContext &m_context;
    RoastChart *m_chart = nullptr;
    QHBoxLayout *m_legend = nullptr;
    QLabel *m_status = nullptr;
    int m_drawn = 0;
    int m_generation = 0;
};

}  // namespace quelvane::ui
