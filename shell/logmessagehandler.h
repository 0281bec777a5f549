#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The clock is a seam: it is read once for the timestamp and once more for the file name.
using LogClock = QDateTime (*)();
void setLogClock(LogClock clock);

// One line per message, "(yyyy-MM-dd hh:mm:ss ) Prefix: text\r\n", appended to the day's file
// "yyyy-MM-dd.txt" in the settings directory. Never creates the directory.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

QString logLevelPrefix(QtMsgType type);
QString formatLogLine(QtMsgType type, const QDateTime &now, const QString &message);
