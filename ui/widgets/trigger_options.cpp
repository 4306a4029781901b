/*
 * Builds the condition, action and event lists that the trigger editor offers for a roaster.
 * trigger_options() always starts with the time and bt_ror conditions. It then finds the roaster,
 * taking the preset's maps when the roaster has no command maps of its own. From those maps it
 * adds the enabled trigger sensors and commands, adds the switched-on detection events, and ends
 * with a notification action. trigger_label() names each entry, and comparison_symbol() turns a
 * stored operation into its summary sign.
 */
#include "widgets/trigger_options.h"

#include "services/translator.h"
#include "stores/preset_store.h"
#include "stores/roaster_store.h"
#include "widgets/library_context.h"

namespace quelvane::ui {

QString trigger_label(const Translator &tr, const QString &group, const QString &key, const QString &fallback)
{
    // With group "action" and key "fan", the lookup key is "triggers:action.fan".
    const QString full = QStringLiteral("triggers:") + group + QLatin1Char('.') + key;
    const QString text = tr.t(full);
    // A result equal to the lookup key is taken to mean no translation exists. In that case the
    // fallback is used, or the bare key when the fallback is empty.
    if (text != full)
        return text;
    return fallback.isEmpty() ? key : fallback;
}

TriggerOptions trigger_options(UiContext &context, const std::optional<QString> &roaster_id, const AutoDetect &detect)
{
    const Translator &tr = context.translator;
    TriggerOptions options;
    options.conditions.append({QStringLiteral("time"), trigger_label(tr, QStringLiteral("condition"), QStringLiteral("time")), {}});
    options.conditions.append(
        {QStringLiteral("bt_ror"), trigger_label(tr, QStringLiteral("condition"), QStringLiteral("bt_ror")), QStringLiteral("°C/min")});

    std::optional<Json> register_map;
    std::optional<Json> switch_map;
    std::optional<Json> control_map;
    // Without a roaster id or a library, only the built-in conditions, the detection events and
    // the notification are offered.
    if (roaster_id && context.library) {
        for (const Roaster &roaster : context.library->roasters.roasters()) {
            // A roaster matches by its own id or by its preset id. The first match wins because of
            // the break below.
            if (roaster.id != *roaster_id && roaster.presetId != *roaster_id)
                continue;
            register_map = roaster.registerMap;
            switch_map = roaster.switchCommandMap;
            control_map = roaster.controlCommandMap;
            // The preset's three maps replace the roaster's only when the roaster has neither
            // command map. The roaster's register map is replaced too. If the preset is not found,
            // the roaster's own maps stay.
            if (!switch_map && !control_map && roaster.presetId) {
                if (const auto preset = context.library->presets.find(*roaster.presetId)) {
                    register_map = preset->registerMap;
                    switch_map = preset->switchCommandMap;
                    control_map = preset->controlCommandMap;
                }
            }
            break;
        }
    }
    // A missing or non-object "sensors" entry adds no sensor conditions.
    if (register_map && register_map->is_object() && register_map->contains("sensors")
        && (*register_map)["sensors"].is_object()) {
        for (const auto &[key, sensor] : (*register_map)["sensors"].items()) {
            // A sensor needs both "enabled" and "triggerEnabled" to be true, and a missing flag
            // counts as false. Its label defaults to the sensor key and its unit to empty.
            if (!sensor.is_object() || !sensor.value("enabled", false) || !sensor.value("triggerEnabled", false))
                continue;
            options.conditions.append({QString::fromStdString(key), QString::fromStdString(sensor.value("name", key)),
                                       QString::fromStdString(sensor.value("unit", std::string()))});
        }
    }
    // Events keep this fixed order. The yellow detection is offered as "dry_end", and fc and sc
    // are offered as "fc_start" and "sc_start".
    const std::pair<bool, const char *> events[] = {{detect.charge, "charge"}, {detect.tp, "tp"},
                                                    {detect.yellow, "dry_end"}, {detect.fc, "fc_start"},
                                                    {detect.sc, "sc_start"}, {detect.drop, "drop"}};
    for (const auto &[on, type] : events)
        if (on)
            options.events << QString::fromLatin1(type);
    // The profile-event condition appears only when at least one detection is switched on.
    if (!options.events.isEmpty())
        options.conditions.append({QStringLiteral("profile_event"),
                                   trigger_label(tr, QStringLiteral("condition"), QStringLiteral("profile_event")), {}});

    // An absent map, or one that fails to parse, adds nothing. The switches flag picks button
    // commands when true and all other commands when false.
    const auto add_commands = [&](const std::optional<Json> &stored, bool switches) {
        const auto map = stored ? CommandMap::parse(*stored) : std::nullopt;
        if (!map)
            return;
        for (const RoasterCommand &c : map->commands) {
            // A button listed in the control map is skipped, as is a non-button in the switch map.
            if (!c.visible || !c.trigger_enabled || c.is_button() != switches)
                continue;
            TriggerActionOption option;
            option.key = QString::fromStdString(c.id);
            option.unit = QString::fromStdString(c.unit);
            option.isSwitch = switches;
            option.min = c.min;
            option.label = trigger_label(tr, QStringLiteral("action"), option.key, QString::fromStdString(command_label(c)));
            if (!switches) {
                option.max = c.max;
                // A step of zero or less becomes 1. Switch actions keep max unset and the default
                // step.
                option.step = c.step > 0 ? c.step : 1;
            }
            options.actions.append(option);
        }
    };
    // Control actions come before switch actions in the list.
    add_commands(control_map, false);
    add_commands(switch_map, true);
    // Every result ends with the notification action. Its minimum is 1, its unit comes from
    // "triggers:dialog.sec" and it has no maximum.
    TriggerActionOption notification;
    notification.key = QStringLiteral("notification");
    notification.label = trigger_label(tr, QStringLiteral("action"), notification.key);
    notification.unit = tr.t(QStringLiteral("triggers:dialog.sec"));
    notification.min = 1;
    options.actions.append(notification);
    return options;
}

QString comparison_symbol(const std::string &operation)
{
    if (operation == "gte")
        return QStringLiteral(">=");
    if (operation == "lte")
        return QStringLiteral("<=");
    if (operation == "gt")
        return QStringLiteral(">");
    if (operation == "lt")
        return QStringLiteral("<");
    // Any other operation, an empty one included, is shown as "=".
    return QStringLiteral("=");
}

}  // namespace quelvane::ui
