#pragma once

#include "lib/json.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>

namespace quelvane::ui {

class LocalStorage;

struct TimeAxisSettings
{
    QString min = QStringLiteral("00:00");
    QString max = QStringLiteral("16:00");
    QString step = QStringLiteral("01:00");
    friend bool operator==(const TimeAxisSettings &, const TimeAxisSettings &) = default;
};

/// A value axis: bounds in °C (the temperature axis) or °C per minute (the RoR axis).
struct ValueAxisSettings
{
    double min = 0;
    double max = 0;
    double step = 1;
    friend bool operator==(const ValueAxisSettings &, const ValueAxisSettings &) = default;
};

struct ChartAppearance
{
    double lineWidth = 2;
    bool colorGradients = true;
    bool roastphaseBar = true;
    bool roastphaseBarText = true;
    bool phaseBackground = false;
    bool splitChart = false;
    friend bool operator==(const ChartAppearance &, const ChartAppearance &) = default;
};

struct ChartSettings
{
    TimeAxisSettings timeAxis;
    ValueAxisSettings measurementAxis{0, 280, 20};
    ValueAxisSettings rorAxis{0, 30, 5};
    ChartAppearance appearance;
    std::map<QString, QString> colors = default_colors();

    /// The 16 named colours with their defaults.
    static std::map<QString, QString> default_colors();
    /// The colour keys in the order the settings list shows them.
    static const QStringList &color_keys();
    friend bool operator==(const ChartSettings &, const ChartSettings &) = default;
};

Json to_json(const ChartSettings &settings);
/// Merges the groups present in `stored` over `settings`; members of the wrong type, unknown colour
/// keys and axes that cannot be drawn are ignored.
void merge_json(ChartSettings &settings, const Json &stored);

/// The chart settings, persisted whole under "quelvane-chart-settings" by `save` (the owner saves a
/// burst of changes once, see `SettingsSaveScheduler`). An axis change that cannot be
/// drawn (min not below max, a step not above 0, a time not "mm:ss") is refused with its reason and
/// leaves the axis as it was.
class ChartSettingsStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString storage_key = QStringLiteral("quelvane-chart-settings");

    explicit ChartSettingsStore(LocalStorage &storage, QObject *parent = nullptr);

    const ChartSettings &settings() const { return m_settings; }

    /// Each merges a partial record; the error text when refused.
    std::optional<QString> setTimeAxis(const Json &patch);
    std::optional<QString> setMeasurementAxis(const Json &patch);
    std::optional<QString> setRorAxis(const Json &patch);
    void setAppearance(const Json &patch);
    void setColor(const QString &key, const QString &value);
    void resetColors();
    /// Writes the record as it stands.
    void save();
    /// Replaces the whole record (a stored row applied at start-up).
    void replace(const ChartSettings &settings);

Q_SIGNALS:
    void changed();

private:
    void commit(ChartSettings next);

    LocalStorage &m_storage;
    ChartSettings m_settings;
};

}  // namespace quelvane::ui
