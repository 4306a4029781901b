/*
 * Imports an Artisan log as the reference curve. It takes the given path or asks the chooser,
 * sends the path to the backend's import_artisan command, and turns the answer into an overlay
 * curve. The curve is then loaded into the reference store and the roasting screen is shown. Each
 * failure stops the import with a toast before anything is loaded.
 */
#include "screens/roasting/reference_import.h"

#include "roasting/overlay_curve.h"
#include "roasting/random_uuid.h"
#include "roasting/units.h"
#include "services/backend_client.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "stores/reference_curve_store.h"
#include "widgets/navigator.h"

#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QUrl>

#include <cmath>

namespace quelvane::ui {
namespace {

// How long the error and success notices stay; the no-data warning uses the toast service's own
// duration.
constexpr int notice_ms = 6000;

// The roast time followed by the share rounded to a whole percent, so 41.6 % reads 42%.
QString phase_text(double seconds, double percent)
{
    return QString::fromStdString(format_roast_time(seconds)) + QLatin1Char(' ') +
           QString::number(std::round(percent), 'f', 0) + QLatin1Char('%');
}

// A path handed over as a file URL is read as the plain path it names.
QString plain_path(const QString &path)
{
    return path.startsWith(QStringLiteral("file://")) ? QUrl(path).toLocalFile() : path;
}

}  // namespace

ReferenceImport::ReferenceImport(Parts parts, ChooseFile choose, QObject *parent)
    : QObject(parent), m_parts(parts), m_choose(std::move(choose))
{
    // The default chooser offers .alog and .json files under a translated filter name.
    if (!m_choose) {
        m_choose = [this] {
            return QFileDialog::getOpenFileName(nullptr, m_parts.translator.t(QStringLiteral("reference:importTitle")),
                                                QString(),
                                                m_parts.translator.t(QStringLiteral("reference:artisanLog")) +
                                                    QStringLiteral(" (*.alog *.json)"));
        };
    }
}

QCoro::Task<void> ReferenceImport::importReference(QString path)
{
    // An empty answer from the chooser is taken as a cancel and ends the import silently.
    if (path.isEmpty())
        path = m_choose();
    if (path.isEmpty())
        co_return;
    path = plain_path(path);
    const Translator &t = m_parts.translator;
    const QString failed = t.t(QStringLiteral("reference:importFailed"));

    // Built member by member: GCC 12 miscompiles braced JSON initialisers inside a coroutine.
    Json arguments = Json::object();
    arguments["request"]["path"] = path.toStdString();
    auto outcome = co_await m_parts.backend.call(QStringLiteral("import_artisan"), std::move(arguments));
    if (!outcome.ok()) {
        const QString error = QString::fromStdString(outcome.error().text);
        qWarning().noquote() << "[Reference] Import failed:" << error;
        m_parts.toasts.toast(failed + QStringLiteral(": ") + error, QStringLiteral("error"), notice_ms);
        co_return;
    }
    const Json &result = outcome.value();
    qInfo().noquote() << "[Reference] Importing file:" << path
                      << QString::fromStdString(result.dump(-1, ' ', false, Json::error_handler_t::replace)).left(500);
    const bool success = result.value("success", false);
    // A successful answer becomes a curve with a fresh random id and the current UTC time in ISO
    // form with milliseconds; a false success flag or a failed conversion leads to the no-data
    // warning.
    const auto curve = success ? overlay_from_artisan_import(result, path.toStdString(), random_uuid(),
                                                             QDateTime::currentDateTimeUtc()
                                                                 .toString(Qt::ISODateWithMs)
                                                                 .toStdString())
                               : std::nullopt;
    if (!curve) {
        m_parts.toasts.toast(t.t(QStringLiteral("reference:noData")), QStringLiteral("warning"));
        co_return;
    }

    QString notice = QString::fromStdString(curve->name) + QStringLiteral(" (") +
                     QString::number(curve->metadata.pointCount) + QStringLiteral(" pts)");
    // The phase line is added only when the curve carries phase data.
    if (const auto &phases = curve->phases) {
        notice += QStringLiteral("\nD ") + phase_text(phases->dryingTime, phases->dryingPct) + QStringLiteral(" | M ") +
                  phase_text(phases->maillardTime, phases->maillardPct) + QStringLiteral(" | Dev ") +
                  phase_text(phases->developmentTime, phases->developmentPct);
    }
    // Whether the profile preview opens on load follows the general settings.
    m_parts.reference.loadCurve(*curve, m_parts.settings.settings().showProfilePreviewOnLoad);
    m_parts.toasts.toast(notice, QStringLiteral("success"), notice_ms);
    m_parts.navigator.navigate(Navigator::roasting);
}

}  // namespace quelvane::ui
