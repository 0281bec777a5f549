#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

class QTcpServer;
class QTcpSocket;

// A small web server on 127.0.0.1 that plays the portal: it answers the identity check with any
// body, serves pages and connection files, and records every request it gets.
class TestPortal : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // a Cache-Control here replaces no-store
        int cutAfter = -1;      // >= 0: the connection closes after this many bytes of the body
        bool sendLength = true; // false: no Content-Length, the body ends with the connection
    };
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query exactly as sent
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
        QByteArray path() const
        {
            return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        }
    };

    enum class Mode
    {
        Https,
        Http
    };
    explicit TestPortal(Mode mode = Mode::Https, QObject *parent = nullptr);
    ~TestPortal() override;

    // On 127.0.0.1 unless told another loopback address.
    bool start(quint16 port = 0, const QString &host = QStringLiteral("127.0.0.1"));
    quint16 port() const;
    // "HOST:PORT", the form a user types into the server address dialog.
    QString address() const;
    QString baseUrl() const;

    void setIdentityBody(const QByteArray &body, int status = 200);
    void route(const QByteArray &path, const Response &response);
    // Requests for this path get the connection dropped without an answer.
    void drop(const QByteArray &path) { m_dropped.insert(path); }
    // Answers for this path leave this long after their request came in, like a distant server.
    void setAnswerDelay(const QByteArray &path, int ms) { m_delays.insert(path, ms); }
    static Response page(const QByteArray &html);
    static Response attachment(const QByteArray &data, const QByteArray &fileName);
    // A server's own redirect (302) to this address.
    static Response redirect(const QByteArray &location);

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsTo(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }
    // Connections accepted so far, with or without a request on them.
    int connectionCount() const { return m_connections; }

    static QByteArray identityPath() { return "/public/velbay-identify/is-me.do"; }

signals:
    void requestSeen(const QByteArray &target);

private:
    void onConnection(QTcpSocket *socket);
    void onData(QTcpSocket *socket);
    Response respond(const Request &request) const;

    Mode m_mode;
    QTcpServer *m_server = nullptr;
    QTemporaryDir m_certDir;
    QHash<QByteArray, Response> m_routes;
    QSet<QByteArray> m_dropped;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QByteArray, int> m_delays;
    int m_connections = 0;
};
