/*
 * Holds the background overlay curve and its display settings in memory and mirrors them to local
 * storage. The constructor restores the stored record once. Each mutator changes one field and
 * then calls persist(), which writes the whole record and emits changed(), so listeners and
 * storage see the same state. Restoring is lenient: a field is taken only when it is present with
 * the right type, and anything else keeps its default.
 */
#include "stores/background_curve_store.h"

#include "lib/log.h"
#include "services/local_storage.h"

#include <algorithm>
#include <cmath>

namespace quelvane::ui {

std::map<QString, bool> BackgroundSeries::defaults()
{
    // Only the two temperature curves are on by default. These keys are also the only ones that
    // setSeries and restore accept.
    return {{QStringLiteral("bt"), true},      {QStringLiteral("et"), true},     {QStringLiteral("btRor"), false},
            {QStringLiteral("etRor"), false},  {QStringLiteral("power"), false}, {QStringLiteral("fan"), false},
            {QStringLiteral("damper"), false}, {QStringLiteral("drum"), false}};
}

bool BackgroundSeries::shows(const QString &key) const
{
    const auto found = flags.find(key);
    // An unknown key reads as hidden, and no entry is inserted for it.
    return found != flags.end() && found->second;
}

BackgroundCurveStore::BackgroundCurveStore(LocalStorage &storage, QObject *parent)
    : QObject(parent), m_storage(storage)
{
    restore();
}

void BackgroundCurveStore::loadCurve(OverlayCurve curve)
{
    m_curve = std::move(curve);
    // A newly loaded curve is always shown, even if the previous one was hidden.
    m_visible = true;
    persist();
}

void BackgroundCurveStore::removeCurve()
{
    // Opacity, series and visibility are kept for the next curve, although loadCurve sets it
    // visible again.
    m_curve.reset();
    persist();
}

void BackgroundCurveStore::toggleVisibility()
{
    m_visible = !m_visible;
    persist();
}

void BackgroundCurveStore::setOpacity(double opacity)
{
    // NaN must be caught here because std::clamp returns it unchanged; every comparison with NaN
    // is false. Example: 1.4 becomes 1.0.
    if (std::isnan(opacity))
        return;
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    persist();
}

void BackgroundCurveStore::setSeries(const QString &key, bool shown)
{
    const auto found = m_series.flags.find(key);
    if (found == m_series.flags.end())
        return;
    found->second = shown;
    persist();
}

void BackgroundCurveStore::restore()
{
    const std::optional<Json> stored = m_storage.get(storage_key);
    if (!stored)
        return;
    if (!stored->is_object()) {
        Log::warn("[bgCurve] localStorage getItem error: not an object");
        return;
    }
    if (const auto curve = stored->find("curve"); curve != stored->end() && !curve->is_null()) {
        m_curve = overlay_curve_from_json(*curve);
        // A curve that cannot be read leaves m_curve empty, and the other fields are still
        // restored.
        if (!m_curve)
            Log::warn("[bgCurve] localStorage getItem error: the stored curve cannot be read");
    }
    if (const auto visible = stored->find("isVisible"); visible != stored->end() && visible->is_boolean())
        m_visible = visible->get<bool>();
    if (const auto opacity = stored->find("opacity"); opacity != stored->end() && opacity->is_number())
        m_opacity = std::clamp(opacity->get<double>(), 0.0, 1.0);
    if (const auto series = stored->find("series"); series != stored->end() && series->is_object()) {
        // The known keys are looped over rather than the stored object, so stored keys that are
        // not known are dropped.
        for (auto &[key, shown] : m_series.flags) {
            const auto flag = series->find(key.toStdString());
            if (flag != series->end() && flag->is_boolean())
                shown = flag->get<bool>();
        }
    }
}

void BackgroundCurveStore::persist()
{
    Json series = Json::object();
    for (const auto &[key, shown] : m_series.flags)
        series[key.toStdString()] = shown;
    const Json record{{"curve", m_curve ? to_json(*m_curve) : Json(nullptr)},
                      {"isVisible", m_visible},
                      {"opacity", m_opacity},
                      {"series", std::move(series)}};
    // The text is used only to log the record's size.
    const std::string text = record.dump();
    Log::debug("[bgCurve] Persisting to localStorage, size: " + std::to_string(text.size()));
    // A failed write only logs. changed() is still emitted, since the state in memory has already
    // changed.
    if (!m_storage.set(storage_key, record))
        Log::warn("[bgCurve] localStorage setItem FAILED: " + m_storage.directory().toStdString());
    Q_EMIT changed();
}

}  // namespace quelvane::ui
