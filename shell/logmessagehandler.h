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
// "yyyy-MM-dd.txt" in the settings directory. Never creates the directory.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

QString logLevelPrefix(QtMsgType type);
QString formatLogLine(QtMsgType type, const LogTime &now, const QString &message);
