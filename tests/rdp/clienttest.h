#pragma once

// What the client-start tests share: the captured log, connection files written for a test, the
// processes a start leaves and the message a client's end shows.

#include "settings.h"
#include "testhelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

namespace clienttest {
inline QStringList g_log;
inline void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}
inline QString logged()
{
    return g_log.join(QLatin1Char('\n'));
}
inline QString writeRdp(QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("tmp.rdp"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline QByteArray fixture(const char *name)
{
    const QString path = QFINDTESTDATA(QStringLiteral("prompts/") + QLatin1String(name));
    return readAll(path);
}
// A client that asks the way xfreerdp does and records the answer it reads, as a whole line.
inline QByteArray askingClient(const QByteArray &question, const QString &answerFile)
{
    return "printf 'Certificate details for desk:3389 (RDP-Server):\\n\\tSubject: CN=desk\\n"
           "\\tIssuer: CN=desk\\n'\n"
           "printf '" +
           question +
           "'\n"
           "read answer\n"
           "printf '%s\\n' \"$answer\" > '" +
           answerFile.toUtf8() +
           "'\n"
           "[ \"$answer\" = N ] && exit 1\n"
           "exec sleep 600\n";
}
// Field 3 of /proc/<pid>/stat, after the name in parentheses.
inline QByteArray statField(qint64 pid, int field)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 ? QByteArray() : stat.mid(close + 2).split(' ').value(field - 3);
}
inline bool runs(qint64 pid)
{
    const QByteArray state = statField(pid, 3);
    return !state.isEmpty() && state != "Z" && state != "X";
}
// A child of `parent` running `name`; 0 when there is none.
inline qint64 childNamed(qint64 parent, const QString &name)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const qint64 pid = entry.toLongLong();
        if (pid > 0 && statField(pid, 4).toLongLong() == parent &&
            readAll(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == name.toLocal8Bit())
            return pid;
    }
    return 0;
}
inline QMessageBox *exitMessage()
{
    return qobject_cast<QMessageBox *>(visibleTopLevel("clientExitMessage"));
}
inline void closeExitMessages()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("clientExitMessage"))
            w->close();
}
// Each case's log captured; the messages a case left shown closed and the client it set forgotten.
class CaseFixture
{
public:
    void begin()
    {
        g_log.clear();
        m_previous = qInstallMessageHandler(captureLog);
    }
    void end()
    {
        qInstallMessageHandler(m_previous);
        closeExitMessages();
        writeClientConfig(QStringLiteral("rdpclient"), QString());
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace clienttest
