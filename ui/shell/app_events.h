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
    void openFileRequested();
    void backgroundImportRequested();
};

}  // namespace quelvane::ui
