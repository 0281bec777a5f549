#pragma once

#include "privatefile.h"

#include <QProcess>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class ClientSession;
class QObject;
class WarmStart;

// The process-start seam: the default opens the process for reading and writing and returns at
// once.
using ProcessStarter =
    std::function<void(QProcess *process, const QString &program, const QStringList &arguments)>;
ProcessStarter defaultProcessStarter();

// The argument list as logged: gateway passwords ("/gp:" and the p: of "/gateway:") hidden.
QString maskedArgumentText(const QStringList &arguments);
// The gateway password among the translator's options, to keep it out of the log.
QString gatewayPassword(const QStringList &freerdp2Options);
// The arguments whose option the client lists; the first (the file) always stays. Each one left
// out is logged. An empty list of offered names leaves everything in.
QStringList keepOffered(const QStringList &arguments, const QSet<QString> &offered);
// The text FreeRDP 3 reads with /args-from:, one argument per line. An argument holding a line
// break or a zero byte cannot be carried so and is left out, with a log line.
QByteArray argumentLines(const QStringList &arguments);
// The environment variable that carries the arguments to FreeRDP 3.
constexpr const char *kArgumentsVariable = "SKYLOFT_RDP_ARGS";

// The translator's options for the saved connection file, with a desktop larger than the screen
// the session fills scaled to fit: what the client is started with.
QStringList rdpClientOptions(const QString &rdpFilePath);

// Starts one client for the saved connection file, which lies where only this user writes: on the
// file itself when every line is a setting, otherwise on a copy of its settings lines (removed
// when the client ends). The process object is a child of `owner`, so destroying
// the owner ends a client that still runs. When the installed client is still being learned, the
// start follows once it is known; the GUI does not wait.
QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, const ProcessStarter &start);
// The same, with the client started through a stub of `warm` when one waits (and as above when
// none does).
QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, WarmStart *warm);
// What a start needs before the file it starts on: chosen as a download begins, a few ms before
// its file is there. Finding the client program reads the settings, and making the settings
// copy's file is the slow part of writing it on a disk. A start that no stub of `warm` (or none)
// will take gets its process, and what looks after it, made then too. Dropped unused, it leaves
// no file and starts nothing.
struct LaunchPlan
{
    QString program;
    rdp::PrivateFile copy;
    std::unique_ptr<QProcess> process;
    ClientSession *session = nullptr; // the process's child; set with it
};
LaunchPlan planLaunch(const QString &rdpFilePath, const WarmStart *warm);
// A plan that only names the client program: nothing is made ahead.
LaunchPlan programOnlyPlan();
// The same as with `warm` alone, for a plan made beforehand.
QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, WarmStart *warm,
                          LaunchPlan plan);
