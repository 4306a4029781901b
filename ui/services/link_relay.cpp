#include "services/link_relay.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace quelvane::ui {
namespace {

constexpr qint64 max_link_size = 16 * 1024;

// Where the local server of `name` puts its socket.
QString socket_path(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}

}  // namespace

LinkRelay::LinkRelay(QString name, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_lock(socket_path(m_name) + QStringLiteral(".lock"))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > max_link_size)
                        socket->abort();
                    return;
                }
                const QUrl link(QString::fromUtf8(socket->readLine(max_link_size).trimmed()), QUrl::StrictMode);
                socket->disconnectFromServer();
                if (!link.isValid())
                    return;
                if (link.scheme() == QStringLiteral("quelvane-scope"))
                    Q_EMIT linkReceived(link);
                else if (link.isLocalFile())
                    Q_EMIT fileReceived(link.toLocalFile());
            });
        }
    });
}

QString LinkRelay::default_name()
{
    // The reset link carries the session's tokens. In the shared temporary directory another user
    // could take the name first and receive them; the runtime directory is the user's own (0700).
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/quelvane-scope-link");
}

bool LinkRelay::forward(const QUrl &link, int timeout_ms) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeout_ms))
        return false;
    socket.write(link.toEncoded() + '\n');
    const bool sent = socket.waitForBytesWritten(timeout_ms);
    socket.disconnectFromServer();
    return sent;
}

bool LinkRelay::listen()
{
    // Whoever holds the lock receives the links. Without it, listening would take the name over from
    // the running instance (the socket is created aside and renamed into place), cutting it off from
    // every later link. The lock of a crashed instance is stale by its process id, never by its age.
    m_lock.setStaleLockTime(0);
    if (!m_lock.tryLock(0))
        return false;
    // Holding the lock, any socket under the name was left by a crashed instance.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);  // only the owner may connect
    if (m_server.listen(m_name))
        return true;
    m_lock.unlock();
    return false;
}

QString desktop_file_id()
{
    return QStringLiteral("org.quelvane.Scope");
}

void register_url_scheme_handler(const QString &executable)
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (directory.isEmpty() || executable.isEmpty())
        return;
    // Under the installed entry's id, so that this build stands in for an installed package rather
    // than appearing beside it.
    const QString entry = desktop_file_id() + QStringLiteral(".desktop");
    const QString path = directory + QLatin1Char('/') + entry;
    const QString exec_line = QStringLiteral("Exec=\"%1\" %U").arg(executable);
    if (QFile existing(path); existing.open(QIODevice::ReadOnly) && QString::fromUtf8(existing.readAll()).contains(exec_line))
        return;

    QDir().mkpath(directory);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Quelvane Scope\n"
                              "Comment=Log, control and compare coffee roasts\n"
                              "%1\n"
                              "Terminal=false\n"
                              "Icon=%2\n"
                              "Categories=Science;DataVisualization;\n"
                              "MimeType=application/x-artisan-alog;x-scheme-handler/quelvane-scope;\n")
                   .arg(exec_line, desktop_file_id())
                   .toUtf8());
    if (!file.commit())
        return;
    const QString xdg_mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdg_mime.isEmpty()) {
        QProcess::startDetached(xdg_mime, {QStringLiteral("default"), entry, QStringLiteral("x-scheme-handler/quelvane-scope")});
    }
}

}  // namespace quelvane::ui
