#include "logmessagehandler.h"

#include "logfile.h"
#include "settings.h"

#include <QDir>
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

namespace {

bool needsEscape(ushort c)
{
    return c < 0x20 ? c != '\t' : (c == 0x7f || c == 0x85 || c == 0x2028 || c == 0x2029);
}

// Writes c as an escape into out; returns its length.
int escapeOf(ushort c, char out[8])
{
    if (c == '\r' || c == '\n') {
        out[0] = '\\';
        out[1] = c == '\r' ? 'r' : 'n';
        return 2;
    }
    return std::snprintf(out, 8, c < 0x100 ? "\\x%02x" : "\\u%04x", unsigned(c));
}

} // namespace

QString formatLogLine(QtMsgType type, const LogTime &now, const QString &message)
{
    // "(yyyy-MM-dd hh:mm:ss ) Prefix: text", built by hand: this runs for every message.
    const QDate &d = now.date;
    const QTime &t = now.time;
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "(%04d-%02d-%02d %02d:%02d:%02d ) ", d.year(), d.month(),
                  d.day(), t.hour(), t.minute(), t.second());
    QString line;
    const int size = message.size();
    line.reserve(int(sizeof stamp) + 12 + qMin(size, kLogMaxLineChars) + 40);
    line += QLatin1String(stamp);
    line += logLevelPrefix(type);
    line += QLatin1Char(' ');
    int room = kLogMaxLineChars - line.size();
    const QChar *text = message.constData();
    bool cut = false;
    for (int i = 0; i < size;) {
        int plain = i;
        while (plain < size && !needsEscape(text[plain].unicode()))
            ++plain;
        if (plain - i > room) {
            int keep = room;
            if (keep > 0 && text[i + keep - 1].isHighSurrogate())
                --keep; // a character is kept whole or not at all
            line.append(text + i, keep);
            cut = true;
            break;
        }
        line.append(text + i, plain - i);
        room -= plain - i;
        i = plain;
        if (i == size)
            break;
        char escape[8];
        const int length = escapeOf(text[i].unicode(), escape);
        if (length > room) {
            cut = true;
            break;
        }
        line += QLatin1String(escape, length);
        room -= length;
        ++i;
    }
    if (cut)
        line += QStringLiteral(" [cut, %1 characters in all]").arg(size);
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

// Lines are written while the file is below this; the line that crosses it is the last, followed
// by the note. Room is kept for the longest line in any encoding and the note.
constexpr qint64 kFillLimit = kLogMaxDayBytes - 64 * 1024;

int logDays()
{
    bool ok = false;
    const int days =
        readClientConfig(QStringLiteral("logdays"), QString::number(kLogDefaultDays)).toInt(&ok);
    return ok && days >= 0 ? days : kLogDefaultDays;
}

// Removes the day files that are "days" days old or older; other files stay.
void removeOldLogs(const QDate &today, int days)
{
    if (days <= 0)
        return;
    const QDir dir(QFile::decodeName(logDirectory()));
    const QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files);
    for (const QString &name : names) {
        const QDate day = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid() && QLatin1String(fileNameFor(day)) == name && day.daysTo(today) >= days)
            QFile::remove(dir.filePath(name));
    }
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
        const LogTime now = clock();
        const QString line = formatLogLine(type, now, message) + QStringLiteral("\r\n");
        const QDate day = clock().date;
        const QByteArray path = logDirectory() + fileNameFor(day);
        // The system locale's encoding, as a text stream would write it.
        QTextCodec *codec = QTextCodec::codecForLocale();
        // Opened, written and closed for every message, so the file is complete up to the last
        // line even when the process ends abruptly.
        LogFile file(path);
        if (file.isOpen() && file.size() <= kFillLimit) {
            const bool begun = file.size() == 0;
            if (file.append(codec->fromUnicode(line)) && file.size() > kFillLimit) {
                const QString note =
                    QStringLiteral("log file reached %1 MiB, later messages of this day are "
                                   "dropped")
                        .arg(kLogMaxDayBytes / (1024 * 1024));
                file.append(codec->fromUnicode(formatLogLine(QtWarningMsg, now, note) +
                                               QStringLiteral("\r\n")));
            }
            if (begun) {
                LogFile::restrictDirectory(logDirectory());
                removeOldLogs(day, logDays());
            }
        }
    }
    t_inHandler = false;
}
