/*
 * Lists the loaded profile's triggers as cards in a scroll area and rebuilds them whenever the
 * playback store reports a change. refresh() empties the column and chooses between the message
 * and the cards. It then builds one card per trigger from the store's trigger engine, with
 * condition and action lines worded by the helpers below from the active roaster's trigger
 * options. A switch press asks the store to toggle the trigger on a later event-loop pass, and the
 * store's change then calls refresh again, which replaces every card. After each rebuild the view
 * scrolls so that the first pending trigger stays in sight.
 */
#include "screens/roasting/loaded_triggers_view.h"

#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/playback_store.h"
#include "stores/roasting_store.h"
#include "widgets/accessibility.h"
#include "widgets/tab_order.h"
#include "widgets/trigger_options.h"
#include "widgets/widget_helpers.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// Words a condition. A profile_event condition reads as its translated condition label, then " =
// ", then the translated event name. Otherwise the label and unit come from the option whose key
// matches; the loop does not stop, so the last match wins. Without a match the translated label is
// used and no unit follows. With an option labelled "BT", unit "°C" and value "200", it reads BT,
// the comparison symbol, 200 °C.
QString condition_text(const Translator &tr, const TriggerOptions &options, const TriggerCondition &c)
{
    const QString kind = QString::fromStdString(c.condition);
    if (c.condition == "profile_event")
        return trigger_label(tr, QStringLiteral("condition"), kind) + QStringLiteral(" = ")
               + trigger_label(tr, QStringLiteral("event"), QString::fromStdString(c.value));
    QString label = trigger_label(tr, QStringLiteral("condition"), kind);
    QString unit;
    for (const TriggerConditionOption &option : options.conditions)
        if (option.key == kind) {
            label = option.label;
            unit = option.unit;
        }
    return label + QLatin1Char(' ') + comparison_symbol(c.operation) + QLatin1Char(' ') + QString::fromStdString(c.value)
           + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
}

// Words an action from the first option whose key matches: a switch action is its label alone, and
// any other adds an arrow, the value and the option's unit when it has one. An action that no
// option knows falls back to the translated action label and the value, with no unit.
QString action_text(const Translator &tr, const TriggerOptions &options, const TriggerAction &a)
{
    const QString key = QString::fromStdString(a.action);
    for (const TriggerActionOption &option : options.actions) {
        if (option.key != key)
            continue;
        if (option.isSwitch)
            return option.label;
        return option.label + QStringLiteral(" → ") + QString::number(a.value)
               + (option.unit.isEmpty() ? QString() : QLatin1Char(' ') + option.unit);
    }
    return trigger_label(tr, QStringLiteral("action"), key) + QStringLiteral(" → ") + QString::number(a.value);
}

}  // namespace

LoadedTriggersView::LoadedTriggersView(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("loadedTriggers"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_message = plain_label(QString(), this, "emptyText");
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the triggers' switches, which it scrolls into view
    m_cards = new QWidget(m_scroll);
    m_column = new QVBoxLayout(m_cards);
    m_column->setContentsMargins(0, 0, 4, 0);
    m_column->setSpacing(8);
    m_scroll->setWidget(m_cards);
    column->addWidget(m_scroll, 1);
    // Without a playback store nothing calls refresh again, so the view keeps the no-profile
    // message set by the first refresh below.
    if (m_context.playback)
        connect(m_context.playback, &PlaybackStore::changed, this, &LoadedTriggersView::refresh);
    refresh();
}

void LoadedTriggersView::refresh()
{
    const Translator &tr = m_context.translator;
    const auto t = [&](const char *key) { return tr.t(QStringLiteral("roasting:drawer.") + QLatin1String(key)); };
    // Empties the column, including the stretch from the last build. Widgets go by deleteLater, so
    // a card whose button is still handling its click is removed only once control is back in the
    // event loop.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    follow_layout_in_tab_order(this);  // the new cards' switches, where the cards show
    PlaybackStore *playback = m_context.playback;
    const bool loaded = playback && playback->loadedProfile();
    // The conditional yields a temporary vector, which the reference keeps alive for the rest of
    // the method; with no store it is empty.
    const auto &triggers = playback ? playback->engine().triggers() : std::vector<ProfileTrigger>{};
    // Without a loaded profile the message says so; with a profile but no triggers it says that
    // instead, and the cards are hidden.
    m_message->setText(!loaded ? t("noProfile") : t("noTriggers"));
    m_message->setVisible(!loaded || triggers.empty());
    m_scroll->setVisible(loaded && !triggers.empty());
    if (!loaded || triggers.empty())
        return;

    // The active roaster's maps name the actions, as they are the ones the triggers drive.
    std::optional<QString> roaster_id;
    // The roaster's id is passed only when the active record holds it as a string; otherwise the
    // options are built without an id.
    if (const auto &active = m_context.device.activeRoaster(); active && active->contains("id") && (*active)["id"].is_string())
        roaster_id = QString::fromStdString((*active)["id"].get<std::string>());
    // Without a roasting store the default AutoDetect settings are used.
    const AutoDetect detect = m_context.roasting ? m_context.roasting->state().event_settings().auto_detect : AutoDetect{};
    const TriggerOptions options = trigger_options(m_context, roaster_id, detect);

    QWidget *keep_in_view = nullptr;
    QWidget *previous = nullptr;
    for (const ProfileTrigger &trigger : triggers) {
        // The engine's fired and disabled states choose the card's badge, whether it gets a
        // switch, and whether it is dimmed.
        const bool fired = playback->engine().is_fired(trigger.id);
        const bool disabled = playback->engine().is_disabled(trigger.id);
        auto *card = new QFrame(m_cards);
        card->setObjectName(QStringLiteral("triggerCard"));
        card->setProperty("triggerId", QString::fromStdString(trigger.id));
        card->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(3);
        auto *head = new QHBoxLayout;
        auto *name = plain_label(QString::fromStdString(trigger.name), card, "triggerName");
        name->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
        name->setWordWrap(true);
        head->addWidget(name, 1);
        if (fired) {
            auto *done = plain_label(t("done"), card, "triggerDone");
            done->setStyleSheet(QStringLiteral("font-weight: 700; color: #22c55e;"));
            head->addWidget(done);
        } else {
            if (playback->engine().is_failing(trigger.id)) {
                // Fired, but the roaster refused a write: it goes again each second until switched off.
                auto *failing = plain_label(t("retrying"), card, "triggerFailing");
                failing->setStyleSheet(QStringLiteral("font-weight: 700; color: #ef4444;"));
                head->addWidget(failing);
            }
            // The switch is checked while the trigger is enabled, and its text reads on or off to
            // match.
            auto *toggle = new QPushButton(disabled ? t("off") : t("on"), card);
            toggle->setObjectName(QStringLiteral("triggerSwitch"));
            toggle->setCheckable(true);
            act_on_press(toggle, PressRole::Toggle);
            toggle->setChecked(!disabled);
            toggle->setMinimumWidth(56);
            // "On" alone does not say which trigger: read out as the trigger, checked while it is on.
            toggle->setAccessibleName(QString::fromStdString(trigger.name));
            // The id is captured by value, because the trigger vector and the card are both gone
            // once the cards are rebuilt.
            connect(toggle, &QPushButton::clicked, this, [this, id = trigger.id] {
                // Rebuilding the cards deletes this button: leave the signal first.
                QTimer::singleShot(0, this, [this, id] {
                    // With the view as the timer's context, the call is dropped if the view is
                    // destroyed first; the store pointer is checked again when the call runs.
                    if (m_context.playback)
                        m_context.playback->toggleTriggerDisabled(id);
                });
            });
            head->addWidget(toggle);
        }
        layout->addLayout(head);
        layout->addWidget(plain_label(t("when"), card, "gaugeCaption"));
        for (const TriggerCondition &condition : trigger.conditions)
            layout->addWidget(plain_label(condition_text(tr, options, condition), card, "triggerCondition"));
        layout->addWidget(plain_label(t("then"), card, "gaugeCaption"));
        for (const TriggerAction &action : trigger.actions)
            layout->addWidget(plain_label(action_text(tr, options, action), card, "triggerAction"));
        if (fired || disabled) {
            auto *dim = new QGraphicsOpacityEffect(card);
            dim->setOpacity(0.45);
            card->setGraphicsEffect(dim);
        } else if (!keep_in_view) {
            keep_in_view = previous ? previous : card;
        }
        m_column->addWidget(card);
        previous = card;
    }
    // The stretch keeps the cards packed at the top when they do not fill the area.
    m_column->addStretch(1);
    if (keep_in_view)
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(keep_in_view)] {
            if (target)
                m_scroll->verticalScrollBar()->setValue(target->y());
        });
}

}  // namespace quelvane::ui
