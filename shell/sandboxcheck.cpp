/*
 * Decides whether the web engine would refuse to start, combining the root check with the settings
 * that turn its sandbox off.
 */
#include "sandboxcheck.h"

#include <QCoreApplication>

bool sandboxSwitchedOff(const QByteArray &chromiumFlags, bool disableSandboxSet,
                        const QStringList &arguments)
{
    const QByteArray flag("--no-sandbox");
    // Whole words are compared, so "--no-sandbox-x" does not count; mid(1) skips the program's own
    // name.
    return disableSandboxSet || chromiumFlags.simplified().split(' ').contains(flag) ||
           arguments.mid(1).contains(QString::fromLatin1(flag));
}

bool sandboxSwitchedOff()
{
    return sandboxSwitchedOff(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
                              qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                              QCoreApplication::arguments());
}

bool webEngineWouldRefuseToStart()
{
    return runningAsRoot() && !sandboxSwitchedOff();
}
