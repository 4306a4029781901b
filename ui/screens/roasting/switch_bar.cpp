/*
 * Holds the roasting screen's switch button row, the press helper it shares with the drawer's
 * switch cards, and an editable control readout. SwitchBar throws away and rebuilds its whole row
 * from the playback store's switch map on every device store change. Each click goes through
 * press_switch, which looks the button up again by object name, writes the command through the
 * backend and re-enables the button when the write ends. EditableControlValue shows readings
 * pushed in through showReading. When a matching control command exists and the device is
 * connected, it writes a typed value as a manual setpoint on editingFinished.
 */
#include "screens/roasting/switch_bar.h"

#include "data/roaster.h"
#include "screens/roasting/control_command_bar.h"
#include "screens/roasting/readout_text.h"
#include "screens/roasting/roaster_commands.h"
#include "stores/device_store.h"
#include "stores/playback_store.h"
#include "widgets/tab_order.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace quelvane::ui {

SwitchBar::SwitchBar(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("switchBar"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 4, 0, 4);
    // Both signals rebuild the row: the map can change with the device, and connection status
    // decides whether buttons are enabled.
    connect(&m_context.device, &DeviceStore::changed, this, &SwitchBar::rebuild);
    connect(&m_context.device, &DeviceStore::statusChanged, this, &SwitchBar::rebuild);
    rebuild();
}

void SwitchBar::rebuild()
{
    // deleteLater defers destruction to the event loop, so a button whose clicked signal is still
    // being delivered is not destroyed under it.
    for (QWidget *part : m_parts)
        part->deleteLater();
    m_parts.clear();
    // takeAt empties the layout of widget items, dividers and the old trailing stretch. Deleting a
    // QLayoutItem frees only the wrapper, not the widget it holds.
    while (QLayoutItem *item = m_row->takeAt(0))
        delete item;
    // Without a playback store or a switch map the list stays empty and the bar hides itself
    // below.
    const auto &map = m_context.playback ? m_context.playback->commandMaps().switch_map : std::nullopt;
    std::vector<RoasterCommand> buttons;
    if (map)
        std::copy_if(map->commands.begin(), map->commands.end(), std::back_inserter(buttons),
                     [](const RoasterCommand &c) { return c.is_button() && c.visible; });
    // stable_sort keeps map order among commands with equal display_order.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const RoasterCommand &a, const RoasterCommand &b) { return a.display_order < b.display_order; });
    setVisible(!buttons.empty());
    // Groups in the order of their first button.
    std::vector<std::string> groups;
    // Example: sorted buttons A(g1), B(g2), C(g1) give groups g1 then g2, so the row reads A C |
    // B.
    for (const RoasterCommand &c : buttons)
        if (std::find(groups.begin(), groups.end(), c.group) == groups.end())
            groups.push_back(c.group);
    const bool connected = m_context.device.status() == DeviceStore::connected;
    // A divider goes before every group except the first.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            auto *divider = new QFrame(this);
            divider->setFrameShape(QFrame::VLine);
            m_row->addWidget(divider);
            m_parts << divider;
        }
        for (const RoasterCommand &c : buttons) {
            if (c.group != groups[g])
                continue;
            auto *button = new QPushButton(command_display_label(m_context.translator, c), this);
            button->setObjectName(QStringLiteral("switch_") + QString::fromStdString(c.id));
            button->setEnabled(connected);
            // The id is copied into the lambda because c belongs to a local vector that is gone
            // once rebuild returns.
            connect(button, &QPushButton::clicked, this, [this, id = QString::fromStdString(c.id)] { press(id); });
            m_row->addWidget(button);
            m_parts << button;
        }
    }
    // The trailing stretch packs the buttons to the left.
    m_row->addStretch(1);
    follow_layout_in_tab_order(this);
}

// The command is looked up again by id in the current map, so a press that arrives after the map
// lost that id does nothing.
void press_switch(UiContext &context, QAbstractButton *button, const QString &command_id)
{
    const auto &map = context.playback ? context.playback->commandMaps().switch_map : std::nullopt;
    const RoasterCommand *command = map ? map->find(command_id.toStdString()) : nullptr;
    // A null button also ends here, which covers a findChild lookup that found no matching object
    // name.
    if (!command || !button || context.device.status() != DeviceStore::connected)
        return;
    // Keeping the button disabled until the write resolves stops repeated presses from queueing
    // repeated writes.
    button->setEnabled(false);
    // The button is the call's context: a button rebuilt away meanwhile hears nothing.
    const QString name = command_display_label(context.translator, *command);
    QCoro::connect(execute_command(context.backend, *map, command->id, command->press_value()), button,
                   [&context, button, name](const Result<void, QString> &result) {
                       if (!result.ok())
                           tell_write_failed(context, name, result.error());
                       // The button is re-enabled only if the device is still connected when the
                       // write ends.
                       button->setEnabled(context.device.status() == DeviceStore::connected);
                   });
}

void SwitchBar::press(const QString &command_id)
{
    // The object name matches the one rebuild set, "switch_" plus the command id.
    press_switch(m_context, findChild<QPushButton *>(QStringLiteral("switch_") + command_id), command_id);
}

EditableControlValue::EditableControlValue(UiContext &context, QString sensor_key, QWidget *parent)
    : QLineEdit(parent), m_context(context), m_key(std::move(sensor_key))
{
    setObjectName(QStringLiteral("editable_") + m_key);
    setAlignment(Qt::AlignCenter);
    connect(&m_context.device, &DeviceStore::changed, this, &EditableControlValue::refresh);
    connect(&m_context.device, &DeviceStore::statusChanged, this, &EditableControlValue::refresh);
    // Leaving focus lets showReading update the text again. The editingFinished that follows
    // commits at most once, because commit clears the modified flag.
    connect(this, &QLineEdit::returnPressed, this, [this] { clearFocus(); });
    connect(this, &QLineEdit::editingFinished, this, &EditableControlValue::commit);
    refresh();
    // Starts out showing the no-reading text until a first reading arrives.
    showReading(std::nullopt);
}

// Returns the first visible non-button control command whose id starts with the sensor key; key
// "burner" matches an id "burner_power".
std::optional<RoasterCommand> EditableControlValue::command() const
{
    const auto &map = m_context.playback ? m_context.playback->commandMaps().control_map : std::nullopt;
    if (!map)
        return std::nullopt;
    for (const RoasterCommand &c : map->commands)
        if (!c.is_button() && c.visible && QString::fromStdString(c.id).startsWith(m_key))
            return c;
    return std::nullopt;
}

void EditableControlValue::refresh()
{
    // Read-only unless a matching command exists and the device is connected.
    setReadOnly(!(command() && m_context.device.status() == DeviceStore::connected));
}

void EditableControlValue::showReading(std::optional<double> value, int decimals)
{
    m_reading = value;
    m_decimals = decimals;
    // While the field has focus only the stored value changes, so incoming readings do not
    // overwrite what the operator is typing. Escape and bad input restore from that stored value.
    if (!hasFocus())
        setText(value ? QString::number(*value, 'f', decimals) : no_reading());
}

void EditableControlValue::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Clearing the modified flag before clearFocus makes the editingFinished that focus loss
        // emits return early in commit, so Escape never writes.
        setModified(false);
        clearFocus();
        showReading(m_reading, m_decimals);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

double EditableControlValue::sensor_offset() const
{
    // Reads registerMap.sensors[key].offset of the active roaster; a missing roaster, map, sensor
    // entry or non-numeric offset yields 0.
    const auto &active = m_context.device.activeRoaster();
    if (!active)
        return 0;
    const auto map = roaster_from_json(*active).registerMap;
    if (!map || !map->is_object() || !map->contains("sensors"))
        return 0;
    const Json &sensors = (*map)["sensors"];
    const std::string key = m_key.toStdString();
    if (!sensors.is_object() || !sensors.contains(key) || !sensors[key].is_object())
        return 0;
    const Json &offset = sensors[key].value("offset", Json(0));
    return offset.is_number() ? offset.get<double>() : 0;
}

void EditableControlValue::commit()
{
    if (isReadOnly() || !isModified())
        return;
    // Cleared first so a second editingFinished for the same edit returns early and does not write
    // twice.
    setModified(false);
    bool ok = false;
    // Surrounding spaces are ignored; text such as "abc" leaves ok false and restores the reading.
    const double typed = text().trimmed().toDouble(&ok);
    const auto target = command();
    const auto &map = m_context.playback ? m_context.playback->commandMaps().control_map : std::nullopt;
    if (!ok || !target || !map) {
        showReading(m_reading, m_decimals);
        return;
    }
    // The field then shows the clamped value rather than the typed one, at the readout's decimals.
    const double value = target->clamp(typed);
    setText(QString::number(value, 'f', m_decimals));
    // The value less the offset is also passed to the write; with value 80 and offset 5 that
    // argument is 75. The write's result is discarded here.
    QCoro::connect(write_manual_setpoint(m_context, *map, *target, value, value - sensor_offset()), this,
                   [](const Result<void, QString> &) {});
}

}  // namespace quelvane::ui
