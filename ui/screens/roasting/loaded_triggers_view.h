#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quelvane::ui {

/// The drawer's "Triggers" tab: the loaded profile's triggers as cards, each with its conditions and
/// actions and its state: "DONE" once fired, else an ON/OFF switch that keeps it from firing for the
/// rest of the roast. Fired and switched-off cards are dimmed; the list keeps the next pending
/// trigger in view. It reads the playback store and asks it for every change.
class LoadedTriggersView : public QWidget
{
    Q_OBJECT

public:
    explicit LoadedTriggersView(UiContext &context, QWidget *parent = nullptr);

    /// Rebuilds the cards from the playback store now.
    void refresh();

private:
    UiContext &m_context;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_column = nullptr;
};

}  // namespace quelvane::ui
