#pragma once

#include <QByteArray>
#include <QStringList>

// The web engine will not start as root while its sandbox is on: it ends the process instead.
// The client asks before it makes its first web view, so it can tell the person what to do.

bool runningAsRoot();
// Whether the administrator switched the engine's sandbox off: --no-sandbox among the words of
// QTWEBENGINE_CHROMIUM_FLAGS or among the program's arguments, or QTWEBENGINE_DISABLE_SANDBOX set.
bool sandboxSwitchedOff(const QByteArray &chromiumFlags, bool disableSandboxSet,
                        const QStringList &arguments);
// The same, read from this process's environment and arguments.
bool sandboxSwitchedOff();
// True when creating a web view now would end the process.
bool webEngineWouldRefuseToStart();
