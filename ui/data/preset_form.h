#pragma once

#include "data/roaster_preset.h"

#include <QString>

#include <variant>

namespace quelvane::ui {

class Translator;

/// What the preset editor holds and decides, without widgets: a user preset's fields as typed (its
/// register and command maps as JSON text) and the record a save writes.
struct PresetForm
{
    /// The fields of a user preset being edited.
    static PresetForm of(const RoasterPreset &preset);
    /// A new user preset made from `preset` (a built-in one, usually), named as its copy.
    static PresetForm copyOf(const RoasterPreset &preset, const Translator &translator);

    /// `base` with the typed fields, as a user preset; or the text of what stops the save: a blank
    /// name, a number out of range, a map that is not JSON, a register map of another protocol than
    /// the preset's, a command map without commands. The register map's own reading is the back
    /// end's to check (`serial_check_register_map`).
    std::variant<RoasterPreset, QString> build(const RoasterPreset &base, const Translator &translator) const;

    QString name;
    QString manufacturer;
    QString model;
    QString capacity;
    QString connectionType = QStringLiteral("ethernet");
    QString protocol = QStringLiteral("modbus");
    QString defaultPort;
    QString samplingInterval;
    QString registerMap;        ///< JSON text; blank for none
    QString switchCommandMap;   ///< JSON text; blank for none
    QString controlCommandMap;  ///< JSON text; blank for none
};

/// A stored map as the editor shows it: indented JSON, or blank for none.
QString map_text(const std::optional<Json> &map);

}  // namespace quelvane::ui
