#pragma once

#include <QObject>
#include <QString>

namespace quelvane::ui {

/// Requests any screen may raise for the whole application: switch the view, import a reference log
/// ("open file"), import a background curve.
class AppEvents : public QObject
{
    Q_OBJECT

public:
    static AppEvents &instance();

Q_SIGNALS:
    /// An empty view id is ignored; an unknown one shows the roasting workspace.
    void navigateRequested(const QString &view);
    /// Imports an Artisan log as the reference curve: `path` when given (a log opened from the file
    /// manager or the command line), else the one the user picks in the file dialog.
    void openFileRequested(const QString &path = QString());
    void backgroundImportRequested();
};

}  // namespace quelvane::ui
