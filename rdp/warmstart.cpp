#include "warmstart.h"

#include "clientprocess.h"
#include "rdpclient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr int kWriteMs = 2000;
constexpr int kLetGoMs = 1000;

void appendLe32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

// Cut at a zero byte, as a C string handed to exec would be.
QByteArray cString(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

QString absoluteProgram(const QString &program)
{
    if (program.isEmpty())
        return QString();
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program);
    return QFileInfo(program).absoluteFilePath();
}

// The request's body, the environment's entries given as the client is to get them.
QByteArray requestWith(const QString &program, const QStringList &arguments,
                       const QByteArrayList &entries)
{
    const QString path = absoluteProgram(program);
    if (path.isEmpty())
        return QByteArray();
    QByteArray body;
    appendLe32(body, quint32(1 + arguments.size()));
    appendLe32(body, quint32(entries.size()));
    const QByteArray file = cString(QFile::encodeName(path));
    // The program's name as a direct start gives it: as it was asked for.
    body += file + '\0';
    body += cString(QFile::encodeName(program)) + '\0';
    for (const QString &a : arguments)
        body += cString(a.toLocal8Bit()) + '\0';
    for (const QByteArray &e : entries)
        body += cString(e) + '\0';
    QByteArray text("SKX1");
    appendLe32(text, quint32(body.size()));
    return text + body;
}

QByteArrayList entriesOf(const QProcessEnvironment &environment)
{
    QByteArrayList entries;
    for (const QString &e : environment.toStringList())
        entries << e.toLocal8Bit();
    return entries;
}

// This program's environment as a direct start hands it on. On Unix the entries as they are, not
// through QProcessEnvironment: that costs a hash of every variable on the path to the start, and a
// value that is no text in the locale's encoding would come out changed.
QByteArrayList ownEnvironment()
{
    QByteArrayList entries;
#ifdef Q_OS_UNIX
    for (char **entry = environ; entry && *entry; ++entry)
        entries << QByteArray(*entry);
#else
    entries = entriesOf(QProcessEnvironment::systemEnvironment());
#endif
    return entries;
}

} // namespace

WarmStart::WarmStart(QString stubProgram, QObject *parent)
    : QObject(parent), m_stub(std::move(stubProgram))
{
}

WarmStart::~WarmStart()
{
    // Let go, not killed: a stub whose input ends leaves quietly.
    if (m_waiting) {
        m_waiting->disconnect(this);
        m_waiting->closeWriteChannel();
        if (!m_waiting->waitForFinished(kLetGoMs))
            m_waiting->kill();
        m_waiting->waitForFinished(kLetGoMs);
    }
}

WarmStart *WarmStart::instance()
{
    static QPointer<WarmStart> warm;
    if (!warm)
        warm = new WarmStart(rdpclient::startStub(), QCoreApplication::instance());
    return warm;
}

void WarmStart::prepare()
{
    if (m_stub.isEmpty() || m_waiting)
        return;
    startStub();
}

void WarmStart::startStub()
{
    auto *stub = new ClientProcess(this, false);
    stub->setProcessChannelMode(QProcess::MergedChannels);
    m_waiting = stub;
    // A stub that ends before use is not started again until a client has been started without
    // one: a broken stub must not be restarted in a loop.
    const auto lost = [this, stub](const QString &how) {
        if (m_waiting != stub)
            return;
        qDebug().noquote() << "rdp client stub ended before use:" << m_stub << "-" << how;
        m_waiting = nullptr;
        stub->deleteLater();
    };
    connect(stub, &QProcess::errorOccurred, this,
            [lost, stub](QProcess::ProcessError) { lost(stub->errorString()); });
    connect(stub, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [lost](int code, QProcess::ExitStatus status) {
                lost(status == QProcess::CrashExit ? QStringLiteral("ended by a signal")
                                                   : QStringLiteral("exit code %1").arg(code));
            });
    stub->start(m_stub, QStringList(), QIODevice::ReadWrite);
}

bool WarmStart::isReady() const
{
    return m_waiting && m_waiting->state() == QProcess::Running;
}

QProcess *WarmStart::take(QObject *owner)
{
    if (!isReady()) {
        // A client started without one brings the next stub.
        if (!m_waiting && !m_stub.isEmpty())
            QTimer::singleShot(kRestartMs, this, &WarmStart::prepare);
        return nullptr;
    }
    QProcess *stub = m_waiting;
    m_waiting = nullptr;
    stub->disconnect(this);
    stub->setParent(owner);
    QTimer::singleShot(kRestartMs, this, &WarmStart::prepare);
    return stub;
}

QByteArray WarmStart::request(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment)
{
    return requestWith(program, arguments, entriesOf(environment));
}

bool WarmStart::become(QProcess *stub, const QString &program, const QStringList &arguments,
                       const QByteArrayList &added)
{
    const QProcessEnvironment environment = stub->processEnvironment();
    QByteArrayList entries = environment.isEmpty() ? ownEnvironment() : entriesOf(environment);
    for (const QByteArray &entry : added) {
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&name](const QByteArray &e) { return e.startsWith(name); }),
                      entries.end());
        entries << entry;
    }
    const QByteArray text = requestWith(program, arguments, entries);
    if (text.isEmpty() || stub->state() != QProcess::Running || stub->write(text) != text.size())
        return false;
    // Written now, not when the event loop next comes by: this start is what the person waits
    // for.
    while (stub->bytesToWrite() > 0)
        if (!stub->waitForBytesWritten(kWriteMs))
            return false;
    return true;
}
