/*
 * Holds the roaster form's typed text and decides what a save or a connection test uses. The
 * constructor fills the text fields from an edited roaster; choosePreset or knowPreset remembers a
 * preset whose maps record() may copy in; record() turns the text back into a Roaster, starting
 * from the edited one so fields the form does not show survive. build and probeTarget both go
 * through record() and then check its result, so a new field needs matching changes in the
 * constructor and in record().
 */
#include "data/roaster_form.h"

#include "data/connection_target.h"
#include "data/host_check.h"
#include "services/translator.h"

namespace quelvane::ui {
namespace {

QString text_of(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QString number_text(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

// Blank or whitespace-only text becomes absent rather than an empty string.
std::optional<QString> trimmed_or_absent(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// The trimmed text is parsed as a decimal int; empty text, non-digits or a value outside the
// bounds all give absent, and both bounds are inclusive. Example: " 502 " gives 502, while "70000"
// under the port bounds gives absent.
std::optional<int> number_in(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= low && value <= high ? std::optional(value) : std::nullopt;
}

std::optional<int> port_of(const QString &text)
{
    return number_in(text, 1, 65535);
}

// Accepts 50 through 60000; "40" becomes absent, so record() stores no interval instead of
// refusing the save.
std::optional<int> interval_of(const QString &text)
{
    return number_in(text, 50, 60000);
}

}  // namespace

// Each absent optional becomes empty text in its field.
RoasterForm::RoasterForm(std::optional<Roaster> editing) : m_editing(std::move(editing))
{
    if (!m_editing)
        return;
    const Roaster &r = *m_editing;
    presetId = text_of(r.presetId);
    name = r.name;
    host = text_of(r.ipAddress);
    port = number_text(r.defaultPort);
    samplingInterval = number_text(r.samplingInterval);
    // The wireless switch shows as on when a WiFi address is stored or external access is on.
    wireless = r.wifiAddress.has_value() || r.useExternalAccess;
    wifiAddress = text_of(r.wifiAddress);
    wifiPort = number_text(r.wifiPort);
    wifiSamplingInterval = number_text(r.wifiSamplingInterval);
    useExternalAccess = r.useExternalAccess;
    externalAddress = text_of(r.externalAccessUrl);
    externalPort = number_text(r.externalPort);
    externalSamplingInterval = number_text(r.externalSamplingInterval);
    manufacturer = r.manufacturer;
    model = r.model;
    capacity = r.capacity;
    heatSource = r.heatSource;
    connectionType = r.connectionType;
    protocol = r.protocol;
}

// Marks the preset as chosen here, so record() takes its maps even over maps the roaster already
// has. Kind of machine and protocol are always overwritten; host, intervals and port keep typed
// values as tested below.
void RoasterForm::choosePreset(const RoasterPreset &preset)
{
    m_preset = preset;
    m_preset_chosen = true;
    presetId = preset.id;
    manufacturer = preset.manufacturer;
    model = preset.model;
    capacity = preset.capacity;
    heatSource = preset.heatSource;
    connectionType = preset.connectionType;
    protocol = preset.protocol;
    // A preset without an address, or with an empty one, leaves the typed host as it is.
    if (preset.ipAddress && !preset.ipAddress->isEmpty())
        host = *preset.ipAddress;
    // The preset's interval fills the Ethernet and WiFi intervals only where they are still blank.
    if (preset.samplingInterval) {
        if (samplingInterval.trimmed().isEmpty())
            samplingInterval = QString::number(*preset.samplingInterval);
        if (wifiSamplingInterval.trimmed().isEmpty())
            wifiSamplingInterval = QString::number(*preset.samplingInterval);
    }
    // The external interval gets "1000" when blank, even when the preset has no interval.
    if (externalSamplingInterval.trimmed().isEmpty())
        externalSamplingInterval = QStringLiteral("1000");
    if (preset.defaultPort && port.trimmed().isEmpty())
        port = QString::number(*preset.defaultPort);
}

// Built from the roaster being edited, not from the typed fields. Unlike choosePreset, the maps
// are written even when the fresh preset lacks them, so an absent map there clears the roaster's;
// interval and port are replaced only when the fresh preset has them.
std::optional<Roaster> RoasterForm::reloadedRoaster(const RoasterPreset &fresh) const
{
    if (!m_editing)
        return std::nullopt;
    Roaster roaster = *m_editing;
    roaster.presetId = fresh.id;
    roaster.manufacturer = fresh.manufacturer;
    roaster.model = fresh.model;
    roaster.capacity = fresh.capacity;
    roaster.heatSource = fresh.heatSource;
    roaster.connectionType = fresh.connectionType;
    roaster.protocol = fresh.protocol;
    roaster.registerMap = fresh.registerMap;
    roaster.switchCommandMap = fresh.switchCommandMap;
    roaster.controlCommandMap = fresh.controlCommandMap;
    if (fresh.samplingInterval)
        roaster.samplingInterval = fresh.samplingInterval;
    if (fresh.defaultPort)
        roaster.defaultPort = fresh.defaultPort;
    return roaster;
}

// Stores the preset only when it is the one the form names and none was chosen in this form, so a
// late lookup cannot replace a freshly chosen preset; m_preset_chosen stays false, so its maps
// fill only a roaster without a register map.
void RoasterForm::knowPreset(const RoasterPreset &preset)
{
    if (preset.id == presetId && !m_preset_chosen)
        m_preset = preset;
}

void RoasterForm::cleanHosts()
{
    host = clean_host(host);
    wifiAddress = clean_host(wifiAddress);
    externalAddress = clean_host(externalAddress);
}

// Address fields are gated in a chain: WiFi needs Ethernet and the wireless switch, external
// access needs WiFi. Example: connection type "serial" with wireless on gives wifi_on false, so
// WiFi and external fields are stored absent and useExternalAccess false, whatever was typed. Port
// and interval text that does not parse or is out of range is stored absent.
Roaster RoasterForm::record() const
{
    // Starting from the edited record keeps its id, timestamps, active flag and older commandMap,
    // which the form has no fields for.
    Roaster r = m_editing.value_or(Roaster{});
    r.name = name.trimmed();
    r.manufacturer = manufacturer.trimmed();
    r.model = model.trimmed();
    r.capacity = capacity;
    r.heatSource = heatSource;
    r.connectionType = connectionType;
    r.protocol = protocol;
    r.presetId = presetId;
    // The Ethernet host is not gated by connection type, so a typed host is stored for every
    // connection type.
    r.ipAddress = trimmed_or_absent(clean_host(host));
    const bool ethernet = showsAddressFields();
    const bool wifi_on = ethernet && wireless;
    const bool external_on = wifi_on && useExternalAccess;
    r.defaultPort = ethernet ? port_of(port) : std::nullopt;
    r.samplingInterval = ethernet ? interval_of(samplingInterval) : std::nullopt;
    r.wifiAddress = wifi_on ? trimmed_or_absent(clean_host(wifiAddress)) : std::nullopt;
    r.wifiPort = wifi_on ? port_of(wifiPort) : std::nullopt;
    r.wifiSamplingInterval = wifi_on ? interval_of(wifiSamplingInterval) : std::nullopt;
    r.useExternalAccess = external_on;
    r.externalAccessUrl = external_on ? trimmed_or_absent(clean_host(externalAddress)) : std::nullopt;
    r.externalPort = external_on ? port_of(externalPort) : std::nullopt;
    r.externalSamplingInterval = external_on ? interval_of(externalSamplingInterval) : std::nullopt;
    // A new roaster starts inactive.
    if (!m_editing)
        r.isActive = false;
    // A roaster keeps a copy of its preset's maps, so it connects with no remote service: taken when
    // the preset is chosen here, or when the roaster has none yet.
    if (m_preset && (m_preset_chosen || !r.registerMap)) {
        r.registerMap = m_preset->registerMap;
        r.switchCommandMap = m_preset->switchCommandMap;
        r.controlCommandMap = m_preset->controlCommandMap;
    }
    return r;
}

// Checks run in this order and return the translated text of the first that fails: preset chosen,
// then name, manufacturer and model non-empty after trimming, then each present address a valid
// host (the Ethernet host included for any connection type).
std::variant<Roaster, QString> RoasterForm::build(const Translator &translator) const
{
    if (presetId.isEmpty())
        return translator.t(QStringLiteral("roaster:preset.required"));
    const Roaster r = record();
    if (r.name.isEmpty() || r.manufacturer.isEmpty() || r.model.isEmpty())
        return translator.t(QStringLiteral("roaster:form.required"));
    for (const auto &address : {r.ipAddress, r.wifiAddress, r.externalAccessUrl}) {
        if (address && !is_valid_host(*address))
            return translator.t(QStringLiteral("roaster:form.invalidHost"));
    }
    return r;
}

// Returns nothing to test (monostate) when the chosen connection mode has no host, the message for
// an invalid host, and otherwise the whole record, from which the caller takes address and port.
std::variant<std::monostate, Roaster, QString> RoasterForm::probeTarget(const Translator &translator) const
{
    const Roaster r = record();
    const QString address = connection_target(r).host.trimmed();
    if (address.isEmpty())
        return std::monostate{};
    if (!is_valid_host(address))
        return translator.t(QStringLiteral("roaster:form.invalidHost"));
    return r;
}

}  // namespace quelvane::ui
