#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>

class QObject;

// The process-start seam: the default opens the process for reading and writing and returns at
// once.
using ProcessStarter =
    std::function<void(QProcess *process, const QString &program, const QStringList &arguments)>;
ProcessStarter defaultProcessStarter();

// The options in FreeRDP 2 form for the saved connection file, without the file itself.
QStringList rdpClientOptions(const QString &rdpFilePath);

// Starts one client for the saved connection file, which lies where only this user writes: on the
// file itself when every line is a setting, otherwise on a copy of its settings lines (removed
// when the client ends). The process object is a child of `owner`, so destroying the owner ends a
// client that still runs. When the installed client is still being learned, the start follows
// once it is known; the GUI does not wait.
QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath,
                          const ProcessStarter &start = defaultProcessStarter());
