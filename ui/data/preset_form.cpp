/*
 * Converts between a stored roaster preset and the editor's text fields. of turns numbers and maps
 * into text, blank for none; copyOf also gives the name a translated copy label. build reads the
 * fields back in a fixed order and returns the translated message of the first one that fails
 * instead of the preset.
 */
#include "data/preset_form.h"

#include "roasting/command_map.h"
#include "services/translator.h"

namespace quelvane::ui {
namespace {

QString number_text(const std::optional<int> &value)
{
    // No value shows as blank, and build reads a blank field back as no value, so an unset port or
    // interval survives a round trip.
    return value ? QString::number(*value) : QString();
}

/// A field as read: whether it holds something usable, and the value (none for a blank field).
template <class T>
struct Field
{
    // The default, valid with no value, is what whole_number and map_of return for a blank field.
    bool valid = true;
    std::optional<T> value;
};

/// A blank field is no value; anything else must be a whole number in range.
Field<int> whole_number(const QString &text, int low, int high)
{
    // The text is trimmed, so " 502 " reads as 502; "12a", or "70000" for a port, makes the field
    // invalid.
    if (text.trimmed().isEmpty())
        return {};
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return {false, std::nullopt};
    return {true, value};
}

/// A map field: blank is none; otherwise it must be a JSON object.
Field<Json> map_of(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    // Parsing with exceptions off marks bad text as discarded; "[1]" parses but is refused as not
    // an object.
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return {false, std::nullopt};
    return {true, std::move(parsed)};
}

}  // namespace

QString map_text(const std::optional<Json> &map)
{
    // A JSON null counts as no map, like an absent one.
    if (!map || map->is_null())
        return {};
    return QString::fromStdString(map->dump(2));
}

PresetForm PresetForm::of(const RoasterPreset &preset)
{
    PresetForm form;
    form.name = preset.name;
    form.manufacturer = preset.manufacturer;
    form.model = preset.model;
    // A capacity of 0 or below shows blank, and build saves a blank capacity as 0.
    form.capacity = preset.capacity > 0 ? QString::number(preset.capacity) : QString();
    form.connectionType = preset.connectionType;
    form.protocol = preset.protocol;
    form.defaultPort = number_text(preset.defaultPort);
    form.samplingInterval = number_text(preset.samplingInterval);
    form.registerMap = map_text(preset.registerMap);
    form.switchCommandMap = map_text(preset.switchCommandMap);
    form.controlCommandMap = map_text(preset.controlCommandMap);
    return form;
}

PresetForm PresetForm::copyOf(const RoasterPreset &preset, const Translator &translator)
{
    PresetForm form = of(preset);
    form.name = translator.t(QStringLiteral("roaster:presetEditor.copyName"), {{QStringLiteral("name"), preset.name}});
    return form;
}

std::variant<RoasterPreset, QString> PresetForm::build(const RoasterPreset &base, const Translator &translator) const
{
    // problem gives the translated message with the field's translated label filled in as "field";
    // label gives that label alone.
    const auto problem = [&translator](const char *key, const QString &field = {}) {
        return translator.t(QStringLiteral("roaster:presetEditor.") + QLatin1String(key), {{QStringLiteral("field"), field}});
    };
    const auto label = [&translator](const char *key) { return translator.t(QStringLiteral("roaster:presetEditor.") + QLatin1String(key)); };

    // Starting from base keeps every member that no field overwrites, while source is always set
    // to user.
    RoasterPreset preset = base;
    preset.source = RoasterPreset::user;
    preset.name = name.trimmed();
    if (preset.name.isEmpty())
        return problem("nameRequired");
    preset.manufacturer = manufacturer.trimmed();
    preset.model = model.trimmed();
    // Only "modbus" and "s7" pass; a blank name is checked first and is reported first.
    if (protocol != QLatin1String("modbus") && protocol != QLatin1String("s7"))
        return problem("protocolUnknown");
    preset.protocol = protocol;
    preset.connectionType = connectionType;

    // A blank capacity saves as 0, "2.5" saves 2.5, and "-1" or "abc" stops the save.
    preset.capacity = 0;
    if (!capacity.trimmed().isEmpty()) {
        bool ok = false;
        const double kg = capacity.trimmed().toDouble(&ok);
        if (!ok || kg < 0)
            return problem("numberInvalid", label("capacity"));
        preset.capacity = kg;
    }
    // The port must lie from 1 to 65535 and the interval from 50 to 60000; a blank field leaves
    // the value unset.
    const auto port = whole_number(defaultPort, 1, 65535);
    if (!port.valid)
        return problem("numberInvalid", label("defaultPort"));
    preset.defaultPort = port.value;
    const auto interval = whole_number(samplingInterval, 50, 60000);
    if (!interval.valid)
        return problem("numberInvalid", label("samplingInterval"));
    preset.samplingInterval = interval.value;

    const auto registers = map_of(registerMap);
    if (!registers.valid)
        return problem("mapNotJson", label("registerMap"));
    // A map without a "protocol" key is refused by the check below too, since the missing value
    // reads as null.
    preset.registerMap = registers.value;
    // A connection reads the map by its own protocol tag: one that disagrees with the preset's
    // would be read against the wrong kind of controller.
    if (preset.registerMap && preset.registerMap->value("protocol", Json()) != Json(protocol.toStdString()))
        return problem("mapProtocol", label("registerMap"));

    // Each text field is paired with the member it fills, so both command maps pass through the
    // same checks and messages.
    const std::pair<const QString *, std::optional<Json> *> commands[] = {
        {&switchCommandMap, &preset.switchCommandMap}, {&controlCommandMap, &preset.controlCommandMap}};
    const char *command_labels[] = {"switchCommandMap", "controlCommandMap"};
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        const auto map = map_of(*commands[i].first);
        if (!map.valid)
            return problem("mapNotJson", label(command_labels[i]));
        // A JSON object that CommandMap::parse rejects stops the save; a blank map skips the parse
        // and clears the member.
        if (map.value && !CommandMap::parse(*map.value))
            return problem("commandMapInvalid", label(command_labels[i]));
        *commands[i].second = map.value;
    }
    return preset;
}

}  // namespace quelvane::ui
