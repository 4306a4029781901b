#pragma once

#include "roasting/command_map.h"
#include "widgets/screen_context.h"

#include <QWidget>

#include <utility>
#include <vector>

class QGridLayout;
class QLabel;

namespace quelvane::ui {

/// The drawer's "Roaster controls" tab: a card per visible switch command of the active roaster, in
/// two columns, with its name, the state the PLC reports for it (none when the register map does not
/// read it) and a round power button that writes the command (its value, else 1). The button is busy
/// until the write is done and off while the roaster is not connected.
class SwitchCards : public QWidget
{
    Q_OBJECT

public:
    explicit SwitchCards(UiContext &context, QWidget *parent = nullptr);

    /// Presses the card of `command_id` (what a click does).
    void press(const QString &command_id);

private:
    void rebuild();
    void show_states();

    UiContext &m_context;
    QGridLayout *m_grid = nullptr;
    QLabel *m_empty = nullptr;
    QList<QWidget *> m_cards;
    std::vector<std::pair<RoasterCommand, QLabel *>> m_states;  // each card's switch and its state pill
};

}  // namespace quelvane::ui
