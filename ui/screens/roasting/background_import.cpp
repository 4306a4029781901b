/*
 * Imports a roast log as the background curve. run either opens a window-modal file dialog, when
 * no chooser was passed in, whose selection later starts importPath, or asks the given chooser and
 * awaits importPath itself. importPath runs the path through plain_path and sends it to the
 * backend's import command. A successful result that has points becomes an overlay curve for the
 * store. Each outcome ends in an error toast, a warning toast or a success toast; with no backend
 * nothing happens at all.
 */
#include "screens/roasting/background_import.h"

#include "roasting/overlay_curve.h"
#include "roasting/random_uuid.h"
#include "services/backend_client.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/background_curve_store.h"
#include "stores/replay_store.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>

namespace quelvane::ui {
namespace {

// The backend expects the path nested under a "request" object.
Json import_arguments(const QString &path)
{
    return Json{{"request", {{"path", path.toStdString()}}}};
}

}  // namespace

BackgroundImport::BackgroundImport(BackendClient *backend, BackgroundCurveStore &store, ToastService &toasts,
                                   const Translator &translator, ChooseFile choose, QObject *parent)
    : QObject(parent), m_backend(backend), m_store(store), m_toasts(toasts), m_translator(translator),
      m_choose(std::move(choose))
{
}

QCoro::Task<void> BackgroundImport::run()
{
    // With no chooser the dialog is used, and run returns before any file is picked; the import
    // then runs from the fileSelected handler.
    if (!m_choose) {
        // A window-modal dialog that answers later: the shortcut works from any screen without a
        // nested event loop holding up the live samples.
        auto *dialog = new QFileDialog(QApplication::activeWindow(), m_translator.t(QStringLiteral("roasting:background.dialogTitle")),
                                       {}, QStringLiteral("Artisan Log (*.alog *.json)"));
        // The dialog frees itself when closed, so the bare new does not leak.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        // QCoro::connect starts the import task with this object as its context; the empty
        // callback discards the completion.
        connect(dialog, &QFileDialog::fileSelected, this,
                [this](const QString &path) { QCoro::connect(importPath(path), this, [] {}); });
        dialog->open();
        co_return;
    }
    const QString path = m_choose();
    // An empty path means the chooser was cancelled, so no import and no notice.
    if (path.isEmpty())
        co_return;
    co_await importPath(path);
}

QCoro::Task<void> BackgroundImport::importPath(QString path)
{
    // Without a backend the import ends silently, without a toast.
    if (!m_backend)
        co_return;
    path = plain_path(path);
    // Built outside the awaited expression (GCC 12 and braced temporaries in a co_await).
    Json arguments = import_arguments(path);
    QString command = QStringLiteral("import_artisan");
    const auto outcome = co_await m_backend->call(std::move(command), std::move(arguments));
    if (!outcome.ok()) {
        qWarning().noquote() << "[bgCurve] import failed:" << QString::fromStdString(outcome.error().text);
        m_toasts.toast(m_translator.t(QStringLiteral("roasting:background.importFailed")) + QStringLiteral(": ")
                           + QString::fromStdString(outcome.error().text),
                       QStringLiteral("error"), 6000);
        co_return;
    }
    const Json &result = outcome.value();
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // A curve is only built when the backend reports success and at least one point; otherwise the
    // optional stays empty and the user gets the noData warning. The curve gets the path, a fresh
    // id and the current UTC time with milliseconds.
    auto curve = result.value("success", false) && result.value("point_count", 0) > 0
                     ? overlay_from_artisan_import(result, path.toStdString(), random_uuid(), now)
                     : std::nullopt;
    if (!curve) {
        m_toasts.toast(m_translator.t(QStringLiteral("roasting:background.noData")), QStringLiteral("warning"));
        co_return;
    }
    // Name and count are read before the curve is moved into the store, because the moved-from
    // object is not read again.
    const QString name = QString::fromStdString(curve->name);
    const QString count = QString::number(curve->metadata.pointCount);
    m_store.loadCurve(std::move(*curve));
    m_toasts.toast(m_translator.t(QStringLiteral("roasting:background.loaded"), {{QStringLiteral("name"), name},
                                                                                 {QStringLiteral("count"), count}}),
                   QStringLiteral("success"));
}

}  // namespace quelvane::ui
