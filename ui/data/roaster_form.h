#pragma once

#include "data/roaster.h"
#include "data/roaster_preset.h"

#include <QString>

#include <optional>
#include <variant>

namespace quelvane::ui {

class Translator;

/// What the roaster form holds and decides, without widgets: the fields as typed, what choosing a
/// preset fills in, and the record a save writes.
class RoasterForm
{
public:
    /// A new roaster, or an existing one to edit.
    explicit RoasterForm(std::optional<Roaster> editing = std::nullopt);

    bool isEditing() const { return m_editing.has_value(); }
    const std::optional<Roaster> &editing() const { return m_editing; }

    /// Copies the preset's kind of machine, its address when it has one, and fills interval and port
    /// where they are still empty. Its maps are stored with the roaster on save.
    void choosePreset(const RoasterPreset &preset);
    /// The preset the form was opened with, looked up again (its maps fill a roaster that has none).
    void knowPreset(const RoasterPreset &preset);
    const std::optional<RoasterPreset> &preset() const { return m_preset; }
    /// The edited roaster as a reload of its preset stores it at once: the fresh preset's kind of
    /// machine, protocol, register and command maps, sampling interval and default port; its name
    /// and addresses stay. Nothing for a new roaster.
    std::optional<Roaster> reloadedRoaster(const RoasterPreset &fresh) const;

    /// Address fields are shown for Ethernet roasters only.
    bool showsAddressFields() const { return connectionType == QStringLiteral("ethernet"); }
    /// The host fields as they stand after leaving them: trimmed, without web scheme or trailing slash.
    void cleanHosts();

    /// The record to store, or the text of what stops the save.
    std::variant<Roaster, QString> build(const Translator &translator) const;
    /// The record a connection test reaches (address and port of the mode a connection would use),
    /// the text of an invalid host, or nothing when there is no address to test.
    std::variant<std::monostate, Roaster, QString> probeTarget(const Translator &translator) const;

    // Fields as typed.
    QString presetId;
    QString name;
    QString host;
    QString port;
    QString samplingInterval;
    bool wireless = false;
    QString wifiAddress;
    QString wifiPort;
    QString wifiSamplingInterval;
    bool useExternalAccess = false;
    QString externalAddress;
    QString externalPort;
    QString externalSamplingInterval;

    // Taken from the preset, not edited directly.
    QString manufacturer;
    QString model;
    double capacity = 0;
    QString heatSource = QStringLiteral("gas");
    QString connectionType = QStringLiteral("serial");
    QString protocol = QStringLiteral("modbus");

private:
    Roaster record() const;

    std::optional<Roaster> m_editing;
    std::optional<RoasterPreset> m_preset;
    bool m_preset_chosen = false;  // chosen in this form, not only known
};

}  // namespace quelvane::ui
