/*
 * Takes commands from programs on a local socket, passes them to the controller and sends its
 * reports to the connected hosts. Incoming bytes are gathered into lines and parsed one at a time;
 * a bad line is answered at once with an error, a good one goes to the controller. The m_hosts
 * table ties this together: a socket may be used only while it is a key there, and both commands
 * and writes can remove entries.
 */
#include "hostchannel.h"

#include "hostlistener.h"
#include "webviewcontroller.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace {
QByteArray jsonLine(const QJsonObject &object)
{
    // Compact output escapes line breaks inside strings, so the newline added here is the only one
    // and marks the end of the message.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray errorLine(const QString &error)
{
    return jsonLine(QJsonObject{{QStringLiteral("error"), error}});
}
} // namespace

HostChannel::HostChannel(WebViewController *controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_listener(new HostListener(this))
{
    connect(m_listener, &HostListener::newConnection, this, &HostChannel::onNewConnection);
    connect(m_controller, &WebViewController::report, this, &HostChannel::onReport);
}

HostChannel::~HostChannel() = default;

QString HostChannel::defaultName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("skyloft-host-") + qEnvironmentVariable("USERNAME");
#else
    // Without a runtime directory the name comes out empty, and listen() then returns false
    // instead of trying another place.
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
    QString error;
    switch (m_listener->listen(name, error)) {
    case HostListener::Result::Listening:
        return true;
    case HostListener::Result::InUse:
        qDebug() << "HostChannel: another client already serves" << name
                 << "- leaving it alone, no host channel for this one";
        return false;
    case HostListener::Result::Failed:
        break;
    }
    qDebug() << "HostChannel: cannot listen on" << name << error;
    return false;
}

QString HostChannel::fullServerName() const
{
    return m_listener->fullServerName();
}

qint64 HostChannel::unsentBytes() const
{
    qint64 total = 0;
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it)
        total += it.key()->bytesToWrite();
    return total;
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
    // A missing value is allowed and comes out empty; an explicit null is refused, as it is
    // neither undefined nor a string.
    if (!v.isUndefined() && !v.isString()) {
        error = QStringLiteral("\"value\" must be a string");
        return false;
    }
    key = k.toString();
    value = v.toString();
    return true;
}

void HostChannel::onNewConnection(QLocalSocket *socket)
{
    socket->setParent(this);
    if (m_hosts.size() >= kMaxHosts) {
        if (!m_refusing)
            qDebug() << "HostChannel:" << kMaxHosts << "hosts connected, turning more away";
        m_refusing = true;
        // A refused socket never enters m_hosts, so dropHost would not free it; it deletes itself
        // once disconnected.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(errorLine(QStringLiteral("too many hosts")));
        // Closing this way lets the queued error line go out first, where abort() would throw it
        // away.
        socket->disconnectFromServer();
        if (socket->state() == QLocalSocket::UnconnectedState)
            socket->deleteLater(); // gone before it could be told
        return;
    }
    m_refusing = false;
    m_hosts.insert(socket, Host());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // A write to a peer that has gone emits this inside the write: the callers below look the
    // host up again after every call that may have let it go.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { dropHost(socket); });
}

void HostChannel::dropHost(QLocalSocket *socket)
{
    // With the entry removed first, a repeated call for the same socket does nothing.
    if (!m_hosts.remove(socket))
        return;
    // abort() can emit disconnected, so the connections to this object are cut first.
    // deleteLater() is needed because the call may come from inside one of the socket's own
    // signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HostChannel::onReadyRead(QLocalSocket *socket)
{
    // A command may run a nested event loop in which the socket goes and is deleted.
    const QPointer<QLocalSocket> guard(socket);
    // Both tests are needed: a dropped socket still exists until deleteLater() takes effect, and a
    // new socket could get the address of a deleted one and be found in the table.
    const auto alive = [&] { return guard && m_hosts.contains(socket); };
    while (alive() && socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->read(kMaxLineBytes);
        int start = 0;
        while (start < chunk.size()) {
            // For a chunk "ab\ncd" the first turn takes "ab" and moves start to 3; the second
            // finds no newline, and "cd" stays in pending until more arrives.
            const int newline = chunk.indexOf('\n', start);
            const int end = newline < 0 ? chunk.size() : newline;
            const int from = start;
            start = newline < 0 ? chunk.size() : newline + 1;
            bool tooLong = false, complete = false;
            QByteArray line;
            {
                const auto it = m_hosts.find(socket);
                if (it == m_hosts.end())
                    return;
                Host &host = it.value(); // not used past a call that may drop the host
                if (!host.discarding)
                    host.pending.append(chunk.constData() + from, end - from);
                // A line of exactly 65536 bytes still fits; one more byte empties the buffer and
                // starts discarding. Later pieces of that line are not appended, so it draws one
                // error however long it runs.
                if (host.pending.size() > kMaxLineBytes) {
                    host.pending.clear();
                    tooLong = !host.discarding;
                    host.discarding = true;
                }
                // The newline ends a discarded line as well: it is not parsed, and the next line
                // starts with an empty buffer.
                if (newline >= 0) {
                    complete = !host.discarding;
                    line = host.pending.trimmed();
                    host.pending.clear();
                    host.discarding = false;
                }
            }
            if (tooLong) {
                sendLine(socket, errorLine(QStringLiteral("line too long")));
                if (!alive())
                    return;
            }
            if (!complete || line.isEmpty())
                continue;
            QString key, value, error;
            if (parseCommand(line, key, value, error))
                m_controller->doReportControlCmdFromServer(key, value);
            else
                sendLine(socket, errorLine(error));
            if (!alive())
                return;
        }
    }
}

void HostChannel::onReport(const QString &key, const QString &value)
{
    const QByteArray line =
        jsonLine(QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
    // Sending may let hosts go, which changes the table: walk a copy.
    const QList<QLocalSocket *> hosts = m_hosts.keys();
    for (QLocalSocket *socket : hosts)
        if (m_hosts.contains(socket))
            sendLine(socket, line);
}

void HostChannel::sendLine(QLocalSocket *socket, const QByteArray &line)
{
    if (!m_hosts.contains(socket))
        return;
    // A host that never reads must not make the client hold its reports without bound; an empty
    // queue always takes one line.
    const qint64 queued = socket->bytesToWrite();
    // With 4194000 bytes queued, a 400-byte line would make 4194400, above the limit of 4194304,
    // so the host is dropped.
    if (queued > 0 && queued + line.size() > kMaxUnsentPerHost) {
        qDebug() << "HostChannel: host does not read, disconnecting it";
        dropHost(socket);
        return;
    }
    // Together, too: the host furthest behind goes first until the line fits.
    for (qint64 total = unsentBytes(); total > 0 && total + line.size() > kMaxUnsentTotal;
         total = unsentBytes()) {
        // The per-host limit alone would let 16 hosts hold 64 MiB. Each pass removes a host with
        // unsent bytes, so the total falls and the loop ends.
        QLocalSocket *worst = nullptr;
        for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it)
            if (!worst || it.key()->bytesToWrite() > worst->bytesToWrite())
                worst = it.key();
        qDebug() << "HostChannel: hosts do not read, disconnecting the one furthest behind";
        dropHost(worst);
    }
    // The host dropped above may have been this one.
    if (!m_hosts.contains(socket))
        return;
    socket->write(line);
    if (m_hosts.contains(socket))
        socket->flush();
}
