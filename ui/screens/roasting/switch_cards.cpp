/*
 * Lays out one card per visible switch-button command of the playback store's switch map, two per
 * row, in display order. Each card pairs the command's name and a state pill with a round power
 * button, and presses go through press_switch like the switch bar's. rebuild replaces every card
 * on device store changes. show_states refreshes only the pills from the roasting store's latest
 * data point, through m_states, which rebuild fills in step with the cards.
 */
#include "screens/roasting/switch_cards.h"

#include "screens/roasting/roaster_commands.h"
#include "screens/roasting/switch_bar.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/playback_store.h"
#include "stores/roasting_store.h"
#include "widgets/icons.h"
#include "widgets/tab_order.h"
#include "widgets/widget_helpers.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quelvane::ui {

SwitchCards::SwitchCards(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("switchCards"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // This label is shown only when there are no switch commands to show.
    m_empty = plain_label(m_context.translator.t(QStringLiteral("roasting:drawer.noRoaster")), this, "emptyText");
    column->addWidget(m_empty);
    m_grid = new QGridLayout;
    m_grid->setSpacing(8);
    column->addLayout(m_grid);
    column->addStretch(1);
    connect(&m_context.device, &DeviceStore::changed, this, &SwitchCards::rebuild);
    connect(&m_context.device, &DeviceStore::statusChanged, this, &SwitchCards::rebuild);
    // The roasting store may be null; then pills are refreshed only when rebuild runs.
    if (m_context.roasting)
        connect(m_context.roasting, &RoastingStore::pointsChanged, this, &SwitchCards::show_states);
    rebuild();
}

void SwitchCards::show_states()
{
    // With no roasting store or no point yet, a null point is passed on for every switch.
    const DataPoint *latest = nullptr;
    if (m_context.roasting && m_context.roasting->state().latest_point())
        latest = &*m_context.roasting->state().latest_point();
    for (const auto &[command, pill] : m_states) {
        const auto state = reported_switch_state(command, latest);
        // A switch with no reported state has its pill hidden rather than showing a guess.
        pill->setVisible(state.has_value());
        if (state)
            pill->setText(m_context.translator.t(*state ? QStringLiteral("roasting:drawer.on")
                                                        : QStringLiteral("roasting:drawer.off")));
    }
}

void SwitchCards::rebuild()
{
    for (QWidget *card : m_cards)
        card->deleteLater();
    m_cards.clear();
    // m_states is cleared along with the cards, so show_states never touches pills whose cards are
    // about to be deleted.
    m_states.clear();
    const auto &map = m_context.playback ? m_context.playback->commandMaps().switch_map : std::nullopt;
    std::vector<RoasterCommand> buttons;
    if (map)
        std::copy_if(map->commands.begin(), map->commands.end(), std::back_inserter(buttons),
                     [](const RoasterCommand &c) { return c.is_button() && c.visible; });
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const RoasterCommand &a, const RoasterCommand &b) { return a.display_order < b.display_order; });
    m_empty->setVisible(buttons.empty());
    const bool connected = m_context.device.status() == DeviceStore::connected;
    int index = 0;
    for (const RoasterCommand &c : buttons) {
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("switchCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 8, 10, 8);
        auto *text = new QVBoxLayout;
        auto *name = plain_label(command_display_label(m_context.translator, c), card, "switchName");
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        name->setWordWrap(true);
        text->addWidget(name);
        // Starts with the "off" text; show_states at the end of rebuild sets the real text and
        // visibility.
        auto *pill = plain_label(m_context.translator.t(QStringLiteral("roasting:drawer.off")), card, "switchState");
        pill->setStyleSheet(QStringLiteral("border: 1px solid #71717a; border-radius: 8px; padding: 0 6px; font-size: 11px;"));
        pill->setAlignment(Qt::AlignCenter);
        pill->setMaximumWidth(48);
        text->addWidget(pill);
        // A copy of the command is stored, so it outlives the local buttons vector.
        m_states.emplace_back(c, pill);
        row->addLayout(text, 1);
        auto *power = new QToolButton(card);
        power->setObjectName(QStringLiteral("switchCard_") + QString::fromStdString(c.id));
        power->setIcon(app_icon(AppIcon::power, palette().color(QPalette::ButtonText)));
        power->setIconSize(QSize(24, 24));
        power->setFixedSize(44, 44);
        power->setAccessibleName(name->text());  // a power icon, read out as the command it sends
        power->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid #71717a; border-radius: 22px; }"));
        power->setEnabled(connected);
        // The id is copied into the lambda because c is gone after rebuild returns.
        connect(power, &QToolButton::clicked, this, [this, id = QString::fromStdString(c.id)] { press(id); });
        row->addWidget(power);
        // index/2 gives the row and index%2 the column, so the fourth card (index 3) lands in row
        // 1, column 1.
        m_grid->addWidget(card, index / 2, index % 2);
        m_cards << card;
        ++index;
    }
    // Runs once the cards exist, so the new pills match the latest point immediately.
    show_states();
    follow_layout_in_tab_order(this);
}

void SwitchCards::press(const QString &command_id)
{
    // The object name matches the one rebuild set, "switchCard_" plus the command id.
    press_switch(m_context, findChild<QToolButton *>(QStringLiteral("switchCard_") + command_id), command_id);
}

}  // namespace quelvane::ui
