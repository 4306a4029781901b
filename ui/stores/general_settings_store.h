#pragma once

#include "lib/json.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace quelvane::ui {

class LocalStorage;

/// A roast phase band on the BT scale, °C.
struct PhaseRange
{
    double min = 0;
    double max = 0;
    QString color;

    friend bool operator==(const PhaseRange &, const PhaseRange &) = default;
};

/// The general settings of the roasting workspace, with their defaults.
struct GeneralSettings
{
    QString themeMode = QStringLiteral("system");
    bool ignoreErrors = false;
    bool autoSaveSession = false;
    bool offsetTracking = false;
    bool resetSetpointsOnLoad = true;
    bool startDelayEnabled = true;
    int startDelaySeconds = 5;
    QString defaultPlaybackMode = QStringLiteral("playback");
    bool resetSetpointsOnComplete = true;
    bool showProfilePreviewOnLoad = true;
    bool softwareBeanRor = true;
    bool airRorEnabled = true;
    QString rorPeriod = QStringLiteral("20s");
    double duplicateInterpolation = 0;
    int spikeFilterLevel = 0;
    int baseSmoothWindow = 3;
    bool chargeDetectionEnabled = false;
    double chargeDetectionTempDrop = 5;
    int chargeDetectionTimeout = 15;
    bool dischargeDetectionEnabled = true;
    int dischargeDetectionCountdown = 15;
    PhaseRange dryingPhase{30, 160, QStringLiteral("#4ade80")};
    PhaseRange maillardPhase{160, 190, QStringLiteral("#d4a017")};
    PhaseRange developmentPhase{190, 230, QStringLiteral("#f97316")};
    QString temperatureUnit = QStringLiteral("celsius");
    QString weightUnit = QStringLiteral("kg");
    bool liveHandoffEnabled = false;
    bool autoSyncEnabled = true;
    bool replayEnabled = false;
    bool autoExportAlog = false;
    QString exportDir;
    QString updatedAt;

    friend bool operator==(const GeneralSettings &, const GeneralSettings &) = default;
};

/// The record as a JSON object with camel-case keys, in the order of the fields.
Json to_json(const GeneralSettings &settings);
/// Merges the known keys of `patch` that carry the right type into `settings`; others are ignored.
void merge_json(GeneralSettings &settings, const Json &patch);

/// The one observable instance of the general settings, persisted whole under
/// "quelvane-general-settings". Every change stamps `updatedAt` with the clock's time.
class GeneralSettingsStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString storage_key = QStringLiteral("quelvane-general-settings");
    using Clock = std::function<QDateTime()>;

    /// Loads the persisted record (defaults where absent or unreadable). Without a stored record
    /// `updatedAt` is the current time.
    explicit GeneralSettingsStore(LocalStorage &storage, Clock clock = {}, QObject *parent = nullptr);

    const GeneralSettings &settings() const { return m_settings; }

    /// Merges a partial record (camel-case keys), stamps `updatedAt` and persists.
    void set(const Json &patch);
    /// Back to the defaults, stamped and persisted.
    void reset();
    /// Replaces the record as it stands, `updatedAt` included (used when a stored row wins).
    void replace(const GeneralSettings &settings);

Q_SIGNALS:
    void changed();
    void themeModeChanged(const QString &themeMode);

private:
    void commit(GeneralSettings next);
    QString now_text() const;

    LocalStorage &m_storage;
    Clock m_clock;
    GeneralSettings m_settings;
};

}  // namespace quelvane::ui
