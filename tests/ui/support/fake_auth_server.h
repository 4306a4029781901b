#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <vector>

namespace quelvane::ui::test {

/// A loopback stand-in for the remote service's authentication interface: it answers each request
/// with what the test's handler returns and keeps every request for inspection.
class FakeAuthServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QString path;   // without the query
        QUrl url;       // path and query as sent
        QHash<QByteArray, QByteArray> headers;  // names lower-cased
        QJsonObject body;
    };
    struct Response
    {
        int status = 200;
        QJsonObject body;
        bool empty = false;  // answer with no body at all (204)
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeAuthServer(Handler handler);

    QUrl base_url() const;
    const std::vector<Request> &requests() const { return m_requests; }
    /// The requests whose path ends with `suffix`.
    std::vector<Request> requests_to(const QString &suffix) const;
    void set_handler(Handler handler) { m_handler = std::move(handler); }

    /// A session answer as the service gives it.
    static QJsonObject session(const QString &access, const QString &refresh, const QString &email,
                               const QString &name = {}, int expires_in = 3600);

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    Handler m_handler;
    std::vector<Request> m_requests;
};

}  // namespace quelvane::ui::test
