#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace quelvane::ui {

class BackendClient;
class BackgroundCurveStore;
class ToastService;
class Translator;

/// Imports an Artisan log as the background curve (Control-B anywhere, or the chart settings'
/// "Import" button): asks for the file, reads it with `import_artisan` and loads the curve into the
/// background store, saying what came of it in a notice.
class BackgroundImport : public QObject
{
    Q_OBJECT

public:
    /// Asks for a log file; empty when none was chosen.
    using ChooseFile = std::function<QString()>;

    BackgroundImport(BackendClient *backend, BackgroundCurveStore &store, ToastService &toasts,
                     const Translator &translator, ChooseFile choose = {}, QObject *parent = nullptr);

    /// The whole import, from the file dialog on.
    QCoro::Task<void> run();
    /// The import of a chosen path (a plain path or a file URL).
    QCoro::Task<void> importPath(QString path);

private:
    BackendClient *m_backend;
    BackgroundCurveStore &m_store;
    ToastService &m_toasts;
    const Translator &m_translator;
    ChooseFile m_choose;
};

}  // namespace quelvane::ui
