/*
 * Answers HTTP or HTTPS requests from a table of canned responses keyed by path, and keeps a
 * record of each complete request. The listening server hands every accepted socket to
 * onConnection, whose readyRead handler collects bytes in a buffer per socket until headers and
 * body are whole. The request is then recorded and announced, and either dropped or answered from
 * the table, after which the connection closes. Routes, drops and delays are looked up once a
 * request is complete, so a test can change them while the server runs.
 */
#include "testportal.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {

// Passes each accepted socket straight to onSocket instead of the pending-connection queue, so
// nextPendingConnection() has nothing to return.
class TlsServer : public QTcpServer
{
public:
    TlsServer(TestPortal *portal, QSslCertificate cert, QSslKey key, bool tls)
        : QTcpServer(portal), m_cert(std::move(cert)), m_key(std::move(key)), m_tls(tls)
    {
    }
    // Must be set before listen(): every connection calls it, and calling an empty std::function
    // throws.
    std::function<void(QTcpSocket *)> onSocket;

protected:
    void incomingConnection(qintptr fd) override
    {
        if (!m_tls) {
            auto *socket = new QTcpSocket(this);
            socket->setSocketDescriptor(fd);
            onSocket(socket);
            return;
        }
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(fd);
        socket->setLocalCertificate(m_cert);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // A client that refuses the certificate just drops the connection.
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
                [socket] { socket->ignoreSslErrors(); });
        // Comes before the handshake, so the reader is connected before the first decrypted byte,
        // and a client that then refuses the certificate still counts as a connection.
        onSocket(socket);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_cert;
    QSslKey m_key;
    bool m_tls;
};

} // namespace

TestPortal::TestPortal(Mode mode, QObject *parent) : QObject(parent), m_mode(mode)
{
    // Both defaults can be replaced later, as a route set again for the same path overwrites the
    // old one.
    setIdentityBody("{\"isMe\": true}");
    route("/", page("<html><head><title>Portal</title></head><body><h1>Test portal</h1>"
                    "<p>Welcome to the test portal. This page is long enough for the client to "
                    "show it.</p></body></html>"));
}

TestPortal::~TestPortal() = default;

bool TestPortal::start(quint16 port, const QString &host)
{
    QSslCertificate cert;
    QSslKey key;
    if (m_mode == Mode::Https) {
        const QString keyPath = m_certDir.filePath(QStringLiteral("key.pem"));
        const QString certPath = m_certDir.filePath(QStringLiteral("cert.pem"));
        // Blocks until openssl exits; if it cannot be started, the code is negative and start()
        // returns false. The address also stands in subjectAltName because clients check an IP
        // address there.
        const int rc = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
             keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
             QStringLiteral("-batch")});
        QFile certFile(certPath), keyFile(keyPath);
        if (rc != 0 || !certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        cert = QSslCertificate(&certFile, QSsl::Pem);
        key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    }
    auto *server = new TlsServer(this, cert, key, m_mode == Mode::Https);
    server->onSocket = [this](QTcpSocket *socket) { onConnection(socket); };
    m_server = server;
    return m_server->listen(QHostAddress(host), port);
}

quint16 TestPortal::port() const
{
    // The port really bound, which is how a caller of start(0) learns the one the system chose.
    return m_server ? m_server->serverPort() : 0;
}

QString TestPortal::address() const
{
    return QStringLiteral("%1:%2")
        .arg(m_server ? m_server->serverAddress().toString() : QStringLiteral("127.0.0.1"))
        .arg(port());
}

QString TestPortal::baseUrl() const
{
    return QStringLiteral("%1://%2").arg(
        m_mode == Mode::Https ? QStringLiteral("https") : QStringLiteral("http"), address());
}

void TestPortal::setIdentityBody(const QByteArray &body, int status)
{
    Response r;
    r.status = status;
    r.contentType = "application/json";
    r.body = body;
    m_routes.insert(identityPath(), r);
}

void TestPortal::route(const QByteArray &path, const Response &response)
{
    m_routes.insert(path, response);
}

TestPortal::Response TestPortal::page(const QByteArray &html)
{
    Response r;
    r.body = html;
    return r;
}

TestPortal::Response TestPortal::redirect(const QByteArray &location)
{
    Response r;
    r.status = 302;
    r.headers.append({"Location", location});
    return r;
}

TestPortal::Response TestPortal::attachment(const QByteArray &data, const QByteArray &fileName)
{
    Response r;
    r.contentType = "application/x-rdp";
    r.body = data;
    r.headers.append({"Content-Disposition", "attachment; filename=\"" + fileName + "\""});
    return r;
}

QList<TestPortal::Request> TestPortal::requestsTo(const QByteArray &path) const
{
    QList<Request> out;
    // The query is ignored: "/a" and "/a?x=1" both match the path "/a". The order is that of
    // arrival.
    for (const Request &r : m_requests)
        if (r.path() == path)
            out << r;
    return out;
}

void TestPortal::onConnection(QTcpSocket *socket)
{
    ++m_connections;
    m_buffers.insert(socket, QByteArray());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        // Deferred, because this runs inside a signal of the socket itself.
        socket->deleteLater();
    });
}

void TestPortal::onData(QTcpSocket *socket)
{
    // A reference into m_buffers, valid only until the disconnected handler removes the entry.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Names are stored in lower case so that lookups work however the client wrote them; a
        // repeated header keeps its last value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // Without the header this is 0, so the request is complete at the blank line.
    const int length = request.headers.value("content-length").toInt();
    // With headerEnd at 40 and a length of 5, the request is whole at 49 bytes; until then each
    // readyRead parses again from the start.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    m_requests << request;
    emit requestSeen(request.target);

    // Checked after recording, so a dropped request still shows up in requests(). abort() can
    // remove the buffer's entry at once, so the buffer must not be touched afterwards.
    if (m_dropped.contains(request.path())) {
        socket->abort();
        return;
    }
    const Response response = respond(request);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    // Announces the full body even when cutAfter shortens it: 1000 bytes with cutAfter 100
    // promises 1000 and sends 100, which the client sees as a broken transfer.
    if (response.sendLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    bool cacheControl = false;
    for (const auto &h : response.headers)
        cacheControl = cacheControl || h.first.toLower() == "cache-control";
    if (!cacheControl)
        out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out +=
        "\r\n" + (response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body);
    // Holds its own copy of the answer, so changing the route during a delay does not affect it.
    // disconnectFromHost() still sends what was written before closing.
    const auto send = [socket, out] {
        socket->write(out);
        socket->disconnectFromHost();
    };
    const int delay = m_delays.value(request.path());
    // With the socket as context, the timer does nothing if the client has gone and the socket is
    // deleted meanwhile.
    if (delay > 0)
        QTimer::singleShot(delay, socket, send);
    else
        send();
}

TestPortal::Response TestPortal::respond(const Request &request) const
{
    const auto it = m_routes.constFind(request.path());
    if (it != m_routes.constEnd())
        return *it;
    Response missing;
    missing.status = 404;
    missing.body = "<html><body>not found</body></html>";
    return missing;
}
