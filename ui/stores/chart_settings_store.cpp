/*
 * Holds the chart settings record and merges JSON patches into it, both from storage at
 * construction and from the setters. The take helpers copy a key only when it has the expected
 * JSON type. Axes are merged into a copy and validated with time_axis_error or axis_error before
 * they replace the current axis. Every setter builds a full copy and hands it to commit, which
 * emits changed only on a real difference. Nothing here writes to storage except save, which the
 * owner calls.
 */
#include "stores/chart_settings_store.h"

#include "roasting/chart_axes.h"
#include "services/local_storage.h"

#include <QRegularExpression>

namespace quelvane::ui {
namespace {

// Each take overload leaves out untouched when the key is absent or holds another JSON type, so
// {"min": "10"} does not change a double member.
void take(const Json &patch, const char *key, double &out)
{
    if (const auto it = patch.find(key); it != patch.end() && it->is_number())
        out = it->get<double>();
}

void take(const Json &patch, const char *key, bool &out)
{
    if (const auto it = patch.find(key); it != patch.end() && it->is_boolean())
        out = it->get<bool>();
}

void take(const Json &patch, const char *key, QString &out)
{
    if (const auto it = patch.find(key); it != patch.end() && it->is_string())
        out = QString::fromStdString(it->get<std::string>());
}

// Works on a by-value copy so the caller can validate the result before assigning it. A patch that
// is not an object returns the axis unchanged.
TimeAxisSettings merged(TimeAxisSettings axis, const Json &patch)
{
    if (patch.is_object()) {
        take(patch, "min", axis.min);
        take(patch, "max", axis.max);
        take(patch, "step", axis.step);
    }
    return axis;
}

ValueAxisSettings merged(ValueAxisSettings axis, const Json &patch)
{
    if (patch.is_object()) {
        take(patch, "min", axis.min);
        take(patch, "max", axis.max);
        take(patch, "step", axis.step);
    }
    return axis;
}

// The time axis keeps its bounds as text, which is passed to time_axis_error as std::string. A
// returned reason means the axis is rejected.
std::optional<QString> check(const TimeAxisSettings &axis)
{
    if (const auto error = time_axis_error(axis.min.toStdString(), axis.max.toStdString(), axis.step.toStdString()))
        return QString::fromStdString(*error);
    return std::nullopt;
}

std::optional<QString> check(const ValueAxisSettings &axis)
{
    if (const auto error = axis_error(axis.min, axis.max, axis.step))
        return QString::fromStdString(*error);
    return std::nullopt;
}

// Accepts only "#" followed by exactly six hex digits: "#7ec8e3" passes, while "#fff" and "7ec8e3"
// fail. The pattern is compiled once, on first use.
bool is_colour(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    return hex.match(text).hasMatch();
}

}  // namespace

// A fresh map on each call. Its keys must match color_keys, because to_json looks each listed key
// up.
std::map<QString, QString> ChartSettings::default_colors()
{
    return {
        {QStringLiteral("air"), QStringLiteral("#7ec8e3")},
        {QStringLiteral("airSetpoint"), QStringLiteral("#e05555")},
        {QStringLiteral("beans"), QStringLiteral("#e8524a")},
        {QStringLiteral("beansIr"), QStringLiteral("#d4e830")},
        {QStringLiteral("airRor"), QStringLiteral("#5ce0d8")},
        {QStringLiteral("crack"), QStringLiteral("#b8996e")},
        {QStringLiteral("note"), QStringLiteral("#6b8cc7")},
        {QStringLiteral("power"), QStringLiteral("#40c9a2")},
        {QStringLiteral("powerSetpoint"), QStringLiteral("#60d6d6")},
        {QStringLiteral("pressure"), QStringLiteral("#b07ee8")},
        {QStringLiteral("pressureSetpoint"), QStringLiteral("#d8b4fe")},
        {QStringLiteral("ror"), QStringLiteral("#e8c840")},
        {QStringLiteral("speed"), QStringLiteral("#f07020")},
        {QStringLiteral("startEnd"), QStringLiteral("#8b9a5a")},
        {QStringLiteral("stirrerTemperature"), QStringLiteral("#5a7a30")},
        {QStringLiteral("turningPoint"), QStringLiteral("#a05088")},
    };
}

// Built once and returned by reference. to_json uses map::at for each key here, which throws
// std::out_of_range for a missing entry, so every key listed must exist in the colour map.
const QStringList &ChartSettings::color_keys()
{
    static const QStringList keys{
        QStringLiteral("air"),      QStringLiteral("airSetpoint"),      QStringLiteral("beans"),
        QStringLiteral("beansIr"),  QStringLiteral("airRor"),           QStringLiteral("crack"),
        QStringLiteral("note"),     QStringLiteral("power"),            QStringLiteral("powerSetpoint"),
        QStringLiteral("pressure"), QStringLiteral("pressureSetpoint"), QStringLiteral("ror"),
        QStringLiteral("speed"),    QStringLiteral("startEnd"),         QStringLiteral("stirrerTemperature"),
        QStringLiteral("turningPoint")};
    return keys;
}

Json to_json(const ChartSettings &s)
{
    Json colors = Json::object();
    for (const auto &key : ChartSettings::color_keys())
        colors[key.toStdString()] = s.colors.at(key).toStdString();
    // The time axis is written as text and the value axes as numbers, mirroring the member types
    // that merge_json reads back.
    return Json{
        {"timeAxis", {{"min", s.timeAxis.min.toStdString()}, {"max", s.timeAxis.max.toStdString()},
                      {"step", s.timeAxis.step.toStdString()}}},
        {"measurementAxis", {{"min", s.measurementAxis.min}, {"max", s.measurementAxis.max},
                             {"step", s.measurementAxis.step}}},
        {"rorAxis", {{"min", s.rorAxis.min}, {"max", s.rorAxis.max}, {"step", s.rorAxis.step}}},
        {"appearance", {{"lineWidth", s.appearance.lineWidth}, {"colorGradients", s.appearance.colorGradients},
                        {"roastphaseBar", s.appearance.roastphaseBar},
                        {"roastphaseBarText", s.appearance.roastphaseBarText},
                        {"phaseBackground", s.appearance.phaseBackground}, {"splitChart", s.appearance.splitChart}}},
        {"colors", colors},
    };
}

void merge_json(ChartSettings &s, const Json &stored)
{
    if (!stored.is_object())
        return;
    // An axis group is applied only if the merged result passes check. One invalid member
    // therefore discards the valid members of the same group and keeps the old axis whole.
    if (const auto it = stored.find("timeAxis"); it != stored.end())
        if (auto axis = merged(s.timeAxis, *it); !check(axis))
            s.timeAxis = axis;
    if (const auto it = stored.find("measurementAxis"); it != stored.end())
        if (auto axis = merged(s.measurementAxis, *it); !check(axis))
            s.measurementAxis = axis;
    if (const auto it = stored.find("rorAxis"); it != stored.end())
        if (auto axis = merged(s.rorAxis, *it); !check(axis))
            s.rorAxis = axis;
    // Appearance members are copied one by one with type checks only; no range is enforced on
    // lineWidth.
    if (const auto it = stored.find("appearance"); it != stored.end() && it->is_object()) {
        take(*it, "lineWidth", s.appearance.lineWidth);
        take(*it, "colorGradients", s.appearance.colorGradients);
        take(*it, "roastphaseBar", s.appearance.roastphaseBar);
        take(*it, "roastphaseBarText", s.appearance.roastphaseBarText);
        take(*it, "phaseBackground", s.appearance.phaseBackground);
        take(*it, "splitChart", s.appearance.splitChart);
    }
    if (const auto it = stored.find("colors"); it != stored.end() && it->is_object())
        for (const auto &key : ChartSettings::color_keys()) {
            // value starts empty, so a missing or non-string entry fails is_colour and the colour
            // keeps its current value. Keys outside color_keys are never read.
            QString value;
            take(*it, key.toStdString().c_str(), value);
            if (is_colour(value))
                s.colors[key] = value;
        }
}

ChartSettingsStore::ChartSettingsStore(LocalStorage &storage, QObject *parent) : QObject(parent), m_storage(storage)
{
    // A stored record is merged over the defaults; without one the defaults stand. No signal is
    // emitted during construction.
    if (const auto stored = m_storage.get(storage_key))
        merge_json(m_settings, *stored);
}

std::optional<QString> ChartSettingsStore::setTimeAxis(const Json &patch)
{
    // The patch merges into a copy of the current axis, so a patch naming only "max" keeps the
    // current min and step.
    const auto axis = merged(m_settings.timeAxis, patch);
    // A refused axis returns its reason and leaves m_settings untouched.
    if (auto error = check(axis))
        return error;
    auto next = m_settings;
    next.timeAxis = axis;
    commit(std::move(next));
    return std::nullopt;
}

std::optional<QString> ChartSettingsStore::setMeasurementAxis(const Json &patch)
{
    const auto axis = merged(m_settings.measurementAxis, patch);
    if (auto error = check(axis))
        return error;
    auto next = m_settings;
    next.measurementAxis = axis;
    commit(std::move(next));
    return std::nullopt;
}

std::optional<QString> ChartSettingsStore::setRorAxis(const Json &patch)
{
    const auto axis = merged(m_settings.rorAxis, patch);
    if (auto error = check(axis))
        return error;
    auto next = m_settings;
    next.rorAxis = axis;
    commit(std::move(next));
    return std::nullopt;
}

void ChartSettingsStore::setAppearance(const Json &patch)
{
    auto next = m_settings;
    // Wrapping the patch under "appearance" reuses merge_json's type-checked copying. A non-object
    // patch changes nothing.
    merge_json(next, Json{{"appearance", patch}});
    commit(std::move(next));
}

void ChartSettingsStore::setColor(const QString &key, const QString &value)
{
    // An unknown key or malformed colour is ignored silently, with no error returned.
    if (!m_settings.colors.contains(key) || !is_colour(value))
        return;
    auto next = m_settings;
    next.colors[key] = value;
    commit(std::move(next));
}

void ChartSettingsStore::resetColors()
{
    auto next = m_settings;
    next.colors = ChartSettings::default_colors();
    commit(std::move(next));
}

void ChartSettingsStore::save()
{
    // Writes the whole record as it stands; changes made since the last save exist only in memory
    // until then.
    m_storage.set(storage_key, to_json(m_settings));
}

void ChartSettingsStore::replace(const ChartSettings &settings)
{
    // Goes through commit, so an identical record emits nothing. The incoming axes are not
    // re-checked.
    commit(settings);
}

void ChartSettingsStore::commit(ChartSettings next)
{
    // Relies on the defaulted operator== chain down to the colour map, so a patch that leaves
    // every value equal emits no signal.
    if (next == m_settings)
        return;
    m_settings = std::move(next);
    Q_EMIT changed();
}

}  // namespace quelvane::ui
