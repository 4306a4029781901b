/*
 * Serves HTTP on the loopback interface for auth tests: each request is read into a per-socket
 * buffer until its head and body are complete, parsed into a Request, recorded in m_requests and
 * answered with whatever the handler returns. The answer closes the connection, so each connection
 * carries one request. requests_to filters the recorded requests by how their path ends, and
 * session builds the JSON of a signed-in session for handlers to return.
 */
#include "support/fake_auth_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace quelvane::ui::test {

FakeAuthServer::FakeAuthServer(Handler handler) : m_handler(std::move(handler))
{
    // Port 0 lets the system choose a free port; base_url reads it back from serverPort.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, as one newConnection signal can stand for several.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            // The socket is deleted once it disconnects, which follows each answer.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl FakeAuthServer::base_url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

std::vector<FakeAuthServer::Request> FakeAuthServer::requests_to(const QString &suffix) const
{
    std::vector<Request> out;
    for (const Request &request : m_requests) {
        if (request.path.endsWith(suffix))
            out.push_back(request);
    }
    return out;
}

QJsonObject FakeAuthServer::session(const QString &access, const QString &refresh, const QString &email,
                                    const QString &name, int expires_in)
{
    QJsonObject metadata;
    // The user's name goes into user_metadata only when one is given.
    if (!name.isEmpty())
        metadata.insert(QStringLiteral("name"), name);
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("00000000-0000-4000-8000-000000000001")},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("user_metadata"), metadata},
                           {QStringLiteral("identities"), QJsonArray{QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")}}}}};
    return QJsonObject{{QStringLiteral("access_token"), access},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), expires_in},
                       {QStringLiteral("refresh_token"), refresh},
                       {QStringLiteral("user"), user}};
}

void FakeAuthServer::serve(QTcpSocket *socket)
{
    // Read until the whole request (head and Content-Length body) is in.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // The bytes so far are kept in a dynamic property, since readyRead can fire several times for
    // one request.
    socket->setProperty("buffer", buffer);
    const qsizetype head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(head_end).split('\n');
    Request request;
    qsizetype length = 0;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.url = QUrl(QString::fromUtf8(first.value(1)));
    request.path = request.url.path();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        // Header names are lower-cased, so lookups and the content-length check ignore case.
        request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
        if (name == "content-length")
            length = lines[i].mid(colon + 1).trimmed().toLongLong();
    }
    // Worked case: a 100-byte head ends at index 100 and the body starts at 104, so with
    // Content-Length 20 the buffer needs 124 bytes before serving; without that header the length
    // stays 0.
    if (buffer.size() < head_end + 4 + length)
        return;
    // A body that is not a JSON object gives an empty object.
    request.body = QJsonDocument::fromJson(buffer.mid(head_end + 4, length)).object();
    m_requests.push_back(request);

    const Response response = m_handler(request);
    // An empty response is sent with Content-Length 0.
    const QByteArray body = response.empty ? QByteArray() : QJsonDocument(response.body).toJson(QJsonDocument::Compact);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    answer += "Content-Type: application/json\r\nConnection: close\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(answer);
    socket->disconnectFromHost();
}

}  // namespace quelvane::ui::test
