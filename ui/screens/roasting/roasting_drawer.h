#pragma once

#include "widgets/screen_context.h"

#include <QFrame>

#include <vector>

class QPropertyAnimation;
class QTabWidget;

namespace quelvane::ui {

class ChartLegend;
class LoadedTriggersView;
class SwitchCards;

/// The drawer of the roasting screen: slides in from the right over the chart with the tabs
/// "Triggers", "Roaster controls" and "Legend", and closes on Escape or a click outside it.
class RoastingDrawer : public QFrame
{
    Q_OBJECT

public:
    static constexpr int drawer_width = 380;

    RoastingDrawer(UiContext &context, std::vector<bool> flags, QWidget *parent);
    ~RoastingDrawer() override;

    void open();
    void close();
    bool isOpen() const { return m_open; }
    QTabWidget &tabs() { return *m_tabs; }
    ChartLegend &legend() { return *m_legend; }
    LoadedTriggersView &triggers() { return *m_triggers; }
    /// Keeps the drawer against the right edge of its parent, from `top` (below the header, whose
    /// record and event buttons stay within reach) to the bottom.
    void place(int top);

Q_SIGNALS:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UiContext &m_context;
    QTabWidget *m_tabs = nullptr;
    LoadedTriggersView *m_triggers = nullptr;
    SwitchCards *m_switches = nullptr;
    ChartLegend *m_legend = nullptr;
    QPropertyAnimation *m_slide = nullptr;
    bool m_open = false;
    int m_top = 0;
};

}  // namespace quelvane::ui
