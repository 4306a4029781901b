#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace quelvane::ui {

class BackendClient;
class GeneralSettingsStore;
class Navigator;
class ReferenceCurveStore;
class ToastService;
class Translator;

/// The reference import of the application menu ("Artisan .alog"): an Artisan log read with
/// `import_artisan` and loaded as the reference curve, with a notice of its name, points and phases,
/// then the roasting view. A log opened from the file manager or the command line comes in with its
/// path and skips the dialog.
class ReferenceImport : public QObject
{
    Q_OBJECT

public:
    /// The file dialog; an empty answer means cancelled.
    using ChooseFile = std::function<QString()>;

    struct Parts
    {
        BackendClient &backend;
        ReferenceCurveStore &reference;
        const GeneralSettingsStore &settings;
        ToastService &toasts;
        const Translator &translator;
        Navigator &navigator;
    };

    /// `choose` null: the native open-file dialog.
    ReferenceImport(Parts parts, ChooseFile choose = {}, QObject *parent = nullptr);

    /// Imports `path`, or the file the dialog gives when it is empty.
    QCoro::Task<void> importReference(QString path = {});

private:
    Parts m_parts;
    ChooseFile m_choose;
};

}  // namespace quelvane::ui
