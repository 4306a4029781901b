#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QUrl>

namespace quelvane::ui {

/// Hands a link the application was opened with (the password-reset link's return), or a log file
/// opened from the file manager, to the instance already running, so it reaches the window the user is
/// looking at.
class LinkRelay : public QObject
{
    Q_OBJECT

public:
    explicit LinkRelay(QString name = default_name(), QObject *parent = nullptr);

    /// A socket in the user's private runtime directory.
    static QString default_name();

    /// Sends `link` (the application's own scheme, or a local file as a file URL) to a running
    /// instance; false when none answered.
    bool forward(const QUrl &link, int timeout_ms = 1000) const;
    /// Starts receiving links from later instances; false when another instance already receives them.
    bool listen();

Q_SIGNALS:
    void linkReceived(const QUrl &link);
    /// A later instance was started with this file (an absolute path).
    void fileReceived(const QString &path);

private:
    QString m_name;
    QLockFile m_lock;
    QLocalServer m_server;
};

/// The id of the application's desktop entry, shared by the installed entry and its metainfo.
QString desktop_file_id();

/// Registers the application as the handler of its URL scheme for the current user: writes its
/// desktop entry to the user's applications directory when missing or pointing elsewhere.
void register_url_scheme_handler(const QString &executable);

}  // namespace quelvane::ui
