#include "logmessagehandler.h"

#include "settings.h"

#include <QFile>
#include <QMutex>
#include <QTextCodec>

#include <cstdio>

#include <atomic>

namespace {

std::atomic<LogClock> g_clock{&systemLogTime};

QMutex &logMutex()
{
    // Function-local static: created on first use, thread-safe since C++11.
    static QMutex mutex;
    return mutex;
}

// A message raised while this thread already writes (for example a Qt warning from QFile) would
// wait on the mutex it holds; it is dropped instead.
thread_local bool t_inHandler = false;

} // namespace

void setLogClock(LogClock clock)
{
    g_clock.store(clock ? clock : &systemLogTime);
}

QString logLevelPrefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug:");
    case QtWarningMsg:
        return QStringLiteral("Warning:");
    case QtCriticalMsg:
        return QStringLiteral("Critical:");
    case QtFatalMsg:
        return QStringLiteral("Fatal:");
    default:
        return QString();
    }
}

QString formatLogLine(QtMsgType type, const LogTime &now, const QString &message)
{
    // "(yyyy-MM-dd hh:mm:ss ) Prefix: text", built by hand: this runs for every message.
    const QDate &d = now.date;
    const QTime &t = now.time;
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "(%04d-%02d-%02d %02d:%02d:%02d ) ", d.year(), d.month(),
                  d.day(), t.hour(), t.minute(), t.second());
    QString line;
    line.reserve(int(sizeof stamp) + 12 + message.size());
    line += QLatin1String(stamp);
    line += logLevelPrefix(type);
    line += QLatin1Char(' ');
    line += message;
    return line;
}

namespace {

// The settings directory does not move during a run; its encoded form is worked out once.
const QByteArray &logDirectory()
{
    static const QByteArray dir = QFile::encodeName(clientConfigDir()) + '/';
    return dir;
}

QByteArray fileNameFor(const QDate &day)
{
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d.txt", day.year(), day.month(), day.day());
    return QByteArray(name);
}

} // namespace

void logMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (t_inHandler)
        return;
    t_inHandler = true;
    {
        QMutexLocker lock(&logMutex());
        const LogClock clock = g_clock.load();
        const QString line = formatLogLine(type, clock(), message) + QStringLiteral("\r\n");
        const QByteArray path = logDirectory() + fileNameFor(clock().date);
        // The system locale's encoding, as a text stream would write it.
        const QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(line);
        // Opened, written, flushed and closed for every message, so the file is complete up to
        // the last line even when the process ends abruptly. "a" never creates the directory.
        if (FILE *file = std::fopen(path.constData(), "ab")) {
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
            std::fflush(file);
            std::fclose(file);
        }
    }
    t_inHandler = false;
}
