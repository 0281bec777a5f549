#include "hostchannel.h"

#include "webviewcontroller.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
// A host that never reads must not make the client hold its reports without bound.
constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;

QByteArray jsonLine(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray errorLine(const QString &error)
{
    return jsonLine(QJsonObject{{QStringLiteral("error"), error}});
}
} // namespace

HostChannel::HostChannel(WebViewController *controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HostChannel::onNewConnection);
    connect(m_controller, &WebViewController::report, this, &HostChannel::onReport);
}

HostChannel::~HostChannel() = default;

QString HostChannel::defaultName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("skyloft-host-") + qEnvironmentVariable("USERNAME");
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    return runtime + QStringLiteral("/skyloft-host");
#endif
}

bool HostChannel::listen(const QString &name)
{
    if (name.isEmpty()) {
        qDebug() << "HostChannel: no private runtime directory, host channel not opened";
        return false;
    }
    // A socket left by a client that crashed would block the name.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        qDebug() << "HostChannel: cannot listen on" << name << m_server->errorString();
        return false;
    }
    return true;
}

QString HostChannel::fullServerName() const
{
    return m_server->fullServerName();
}

bool HostChannel::parseCommand(const QByteArray &line, QString &key, QString &value, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject object = doc.object();
    const QJsonValue k = object.value(QLatin1String("key"));
    const QJsonValue v = object.value(QLatin1String("value"));
    if (!k.isString()) {
        error = QStringLiteral("\"key\" must be a string");
        return false;
    }
    if (!v.isUndefined() && !v.isString()) {
        error = QStringLiteral("\"value\" must be a string");
        return false;
    }
    key = k.toString();
    value = v.toString();
    return true;
}

void HostChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, Buffer());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HostChannel::onReadyRead(QLocalSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    while (socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->read(kMaxLineBytes);
        int start = 0;
        while (start < chunk.size()) {
            const int newline = chunk.indexOf('\n', start);
            const int end = newline < 0 ? chunk.size() : newline;
            Buffer &buffer = m_buffers[socket];
            if (!buffer.discarding)
                buffer.pending.append(chunk.constData() + start, end - start);
            if (buffer.pending.size() > kMaxLineBytes) {
                buffer.pending.clear();
                if (!buffer.discarding)
                    sendLine(socket, errorLine(QStringLiteral("line too long")));
                buffer.discarding = true;
            }
            if (newline < 0)
                break;
            start = newline + 1;
            const bool wasDiscarding = buffer.discarding;
            const QByteArray line = buffer.pending.trimmed();
            buffer.pending.clear();
            buffer.discarding = false;
            if (wasDiscarding || line.isEmpty())
                continue;
            QString key, value, error;
            if (!parseCommand(line, key, value, error)) {
                sendLine(socket, errorLine(error));
                continue;
            }
            m_controller->doReportControlCmdFromServer(key, value);
            // The command may have ended this host's connection.
            if (!m_buffers.contains(socket))
                return;
        }
    }
}

void HostChannel::onReport(const QString &key, const QString &value)
{
    const QByteArray line =
        jsonLine(QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
    // Sending may let a host go, which changes the table: walk a copy.
    const QList<QLocalSocket *> hosts = m_buffers.keys();
    for (QLocalSocket *socket : hosts)
        if (m_buffers.contains(socket))
            sendLine(socket, line);
}

void HostChannel::sendLine(QLocalSocket *socket, const QByteArray &line)
{
    if (socket->bytesToWrite() > kMaxUnsentBytes) {
        qDebug() << "HostChannel: host does not read, disconnecting it";
        socket->abort();
        return;
    }
    socket->write(line);
    socket->flush();
}
