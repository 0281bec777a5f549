#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The local date and time of a message. A plain pair: building a QDateTime costs more than the
// whole write of a line.
struct LogTime
{
    QDate date;
    QTime time;
};
// The clock is a seam: it is read once for the timestamp and once more for the file name.
using LogClock = LogTime (*)();
void setLogClock(LogClock clock);
// The system's local time (one implementation per platform).
LogTime systemLogTime();

// One line per message, "(yyyy-MM-dd hh:mm:ss ) Prefix: text\r\n", appended to the day's file
// "yyyy-MM-dd.txt" in the settings directory. Never creates the directory. The folder and files
// are the user's only. A day's file stops growing at kLogMaxDayBytes, with one line saying so;
// when a day's file is begun, files older than the setting "logdays" (default 30 days, 0 keeps
// all) are removed.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// A line of the file is at most this many characters, the mark of a cut aside.
constexpr int kLogMaxLineChars = 8192;
constexpr qint64 kLogMaxDayBytes = 64 * 1024 * 1024;
constexpr int kLogDefaultDays = 30;

QString logLevelPrefix(QtMsgType type);
// CR, LF and the other control characters of the message are written as escapes, so a message
// cannot make lines of its own; a line longer than kLogMaxLineChars is cut and the cut marked.
QString formatLogLine(QtMsgType type, const LogTime &now, const QString &message);
