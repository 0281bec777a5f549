#include "logmessagehandler.h"

#include "settings.h"

#include <QFile>
#include <QMutex>
#include <QTextStream>

#include <atomic>

namespace {

std::atomic<LogClock> g_clock{&QDateTime::currentDateTime};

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
    g_clock.store(clock ? clock : &QDateTime::currentDateTime);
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

QString formatLogLine(QtMsgType type, const QDateTime &now, const QString &message)
{
    const QString stamp =
        QStringLiteral("(%1)").arg(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")));
    // Filled one after the other so that a "%" in the message is never taken as a marker.
    return QStringLiteral("%1 %2 %3").arg(stamp).arg(logLevelPrefix(type)).arg(message);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (t_inHandler)
        return;
    t_inHandler = true;
    {
        QMutexLocker lock(&logMutex());
        const LogClock clock = g_clock.load();
        const QString line = formatLogLine(type, clock(), message);
        const QString fileName =
            clock().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
        QFile file(clientConfigDir() + QLatin1Char('/') + fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QTextStream stream(&file);
            stream << line << "\r\n";
            stream.flush();
            file.close();
        }
    }
    t_inHandler = false;
}
