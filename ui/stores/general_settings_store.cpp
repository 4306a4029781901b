/*
 * Converts the general settings record to and from JSON and keeps the live copy, persisting it on
 * every commit. set, reset and replace each build a complete record and hand it to commit. commit
 * stores the record, emits changed and emits themeModeChanged only when themeMode differs. set and
 * reset stamp updatedAt from the injected clock, while replace keeps the stamp it is given.
 */
#include "stores/general_settings_store.h"

#include "services/local_storage.h"

namespace quelvane::ui {
namespace {

// A phase is written as its two bounds plus the colour text.
Json phase_json(const PhaseRange &phase)
{
    return Json{{"min", phase.min}, {"max", phase.max}, {"color", phase.color.toStdString()}};
}

void take(const Json &patch, const char *key, bool &out)
{
    if (const auto it = patch.find(key); it != patch.end() && it->is_boolean())
        out = it->get<bool>();
}

// Numbers are read as double and truncated toward zero, so 7.9 becomes 7 and -2.5 becomes -2.
void take(const Json &patch, const char *key, int &out)
{
    if (const auto it = patch.find(key); it != patch.end() && it->is_number())
        out = static_cast<int>(it->get<double>());
}

void take(const Json &patch, const char *key, double &out)
{
    if (const auto it = patch.find(key); it != patch.end() && it->is_number())
        out = it->get<double>();
}

void take(const Json &patch, const char *key, QString &out)
{
    if (const auto it = patch.find(key); it != patch.end() && it->is_string())
        out = QString::fromStdString(it->get<std::string>());
}

// A phase patch can change min, max or color alone. A non-object value leaves the whole phase
// untouched.
void take(const Json &patch, const char *key, PhaseRange &out)
{
    const auto it = patch.find(key);
    if (it == patch.end() || !it->is_object())
        return;
    take(*it, "min", out.min);
    take(*it, "max", out.max);
    take(*it, "color", out.color);
}

}  // namespace

Json to_json(const GeneralSettings &s)
{
    return Json{
        {"themeMode", s.themeMode.toStdString()},
        {"ignoreErrors", s.ignoreErrors},
        {"autoSaveSession", s.autoSaveSession},
        {"offsetTracking", s.offsetTracking},
        {"resetSetpointsOnLoad", s.resetSetpointsOnLoad},
        {"startDelayEnabled", s.startDelayEnabled},
        {"startDelaySeconds", s.startDelaySeconds},
        {"defaultPlaybackMode", s.defaultPlaybackMode.toStdString()},
        {"resetSetpointsOnComplete", s.resetSetpointsOnComplete},
        {"showProfilePreviewOnLoad", s.showProfilePreviewOnLoad},
        {"softwareBeanRor", s.softwareBeanRor},
        {"airRorEnabled", s.airRorEnabled},
        {"rorPeriod", s.rorPeriod.toStdString()},
        {"duplicateInterpolation", s.duplicateInterpolation},
        {"spikeFilterLevel", s.spikeFilterLevel},
        {"baseSmoothWindow", s.baseSmoothWindow},
        {"chargeDetectionEnabled", s.chargeDetectionEnabled},
        {"chargeDetectionTempDrop", s.chargeDetectionTempDrop},
        {"chargeDetectionTimeout", s.chargeDetectionTimeout},
        {"dischargeDetectionEnabled", s.dischargeDetectionEnabled},
        {"dischargeDetectionCountdown", s.dischargeDetectionCountdown},
        {"dryingPhase", phase_json(s.dryingPhase)},
        {"maillardPhase", phase_json(s.maillardPhase)},
        {"developmentPhase", phase_json(s.developmentPhase)},
        {"temperatureUnit", s.temperatureUnit.toStdString()},
        {"weightUnit", s.weightUnit.toStdString()},
        {"liveHandoffEnabled", s.liveHandoffEnabled},
        {"autoSyncEnabled", s.autoSyncEnabled},
        {"replayEnabled", s.replayEnabled},
        {"autoExportAlog", s.autoExportAlog},
        {"exportDir", s.exportDir.toStdString()},
        {"updatedAt", s.updatedAt.toStdString()},
    };
}

// Unknown keys are ignored. updatedAt is merged like any other field, so a stored record's stamp
// survives loading.
void merge_json(GeneralSettings &s, const Json &patch)
{
    if (!patch.is_object())
        return;
    take(patch, "themeMode", s.themeMode);
    take(patch, "ignoreErrors", s.ignoreErrors);
    take(patch, "autoSaveSession", s.autoSaveSession);
    take(patch, "offsetTracking", s.offsetTracking);
    take(patch, "resetSetpointsOnLoad", s.resetSetpointsOnLoad);
    take(patch, "startDelayEnabled", s.startDelayEnabled);
    take(patch, "startDelaySeconds", s.startDelaySeconds);
    take(patch, "defaultPlaybackMode", s.defaultPlaybackMode);
    take(patch, "resetSetpointsOnComplete", s.resetSetpointsOnComplete);
    take(patch, "showProfilePreviewOnLoad", s.showProfilePreviewOnLoad);
    take(patch, "softwareBeanRor", s.softwareBeanRor);
    take(patch, "airRorEnabled", s.airRorEnabled);
    take(patch, "rorPeriod", s.rorPeriod);
    take(patch, "duplicateInterpolation", s.duplicateInterpolation);
    take(patch, "spikeFilterLevel", s.spikeFilterLevel);
    take(patch, "baseSmoothWindow", s.baseSmoothWindow);
    take(patch, "chargeDetectionEnabled", s.chargeDetectionEnabled);
    take(patch, "chargeDetectionTempDrop", s.chargeDetectionTempDrop);
    take(patch, "chargeDetectionTimeout", s.chargeDetectionTimeout);
    take(patch, "dischargeDetectionEnabled", s.dischargeDetectionEnabled);
    take(patch, "dischargeDetectionCountdown", s.dischargeDetectionCountdown);
    take(patch, "dryingPhase", s.dryingPhase);
    take(patch, "maillardPhase", s.maillardPhase);
    take(patch, "developmentPhase", s.developmentPhase);
    take(patch, "temperatureUnit", s.temperatureUnit);
    take(patch, "weightUnit", s.weightUnit);
    take(patch, "liveHandoffEnabled", s.liveHandoffEnabled);
    take(patch, "autoSyncEnabled", s.autoSyncEnabled);
    take(patch, "replayEnabled", s.replayEnabled);
    take(patch, "autoExportAlog", s.autoExportAlog);
    take(patch, "exportDir", s.exportDir);
    take(patch, "updatedAt", s.updatedAt);
}

GeneralSettingsStore::GeneralSettingsStore(LocalStorage &storage, Clock clock, QObject *parent)
    : QObject(parent), m_storage(storage), m_clock(std::move(clock))
{
    // Without an injected clock the current UTC time is used, so now_text never calls an empty
    // std::function.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    // Stamped before the merge, so a stored updatedAt overrides it and only a missing or
    // unreadable record keeps the current time.
    m_settings.updatedAt = now_text();
    if (const auto stored = m_storage.get(storage_key))
        merge_json(m_settings, *stored);
}

QString GeneralSettingsStore::now_text() const
{
    // The clock value is converted to UTC and formatted as ISO 8601 with milliseconds.
    return m_clock().toUTC().toString(Qt::ISODateWithMs);
}

void GeneralSettingsStore::set(const Json &patch)
{
    GeneralSettings next = m_settings;
    merge_json(next, patch);
    // Any updatedAt inside the patch is overwritten here, so callers cannot set the stamp through
    // set.
    next.updatedAt = now_text();
    commit(std::move(next));
}

void GeneralSettingsStore::reset()
{
    // A default-constructed record, so exportDir goes back to empty along with all other fields.
    GeneralSettings next;
    next.updatedAt = now_text();
    commit(std::move(next));
}

void GeneralSettingsStore::replace(const GeneralSettings &settings)
{
    commit(settings);
}

void GeneralSettingsStore::commit(GeneralSettings next)
{
    // The theme comparison runs before the move, while the old value is still in m_settings.
    const bool theme_changed = next.themeMode != m_settings.themeMode;
    // Unlike the other stores' commit there is no equality check: every call writes storage and
    // emits changed, even if nothing differs.
    m_settings = std::move(next);
    m_storage.set(storage_key, to_json(m_settings));
    Q_EMIT changed();
    if (theme_changed)
        Q_EMIT themeModeChanged(m_settings.themeMode);
}

}  // namespace quelvane::ui
