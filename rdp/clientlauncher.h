#pragma once

#include <QStringList>

#include <functional>

class QObject;
class QProcess;

// The process-start seam: the default opens the process for reading and writing and returns at
// once.
using ProcessStarter =
    std::function<void(QProcess *process, const QString &program, const QStringList &arguments)>;
ProcessStarter defaultProcessStarter();

// The argument list as logged: the value of "/gp:" hidden.
QString maskedArgumentText(const QStringList &arguments);

// Starts one client for the saved connection file. The process object is a child of `owner`, so
// destroying the owner ends a client that still runs.
QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, const ProcessStarter &start);
