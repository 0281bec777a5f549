#pragma once

// The child-process hook as Qt 5 and Qt 6 offer it: Qt 5 calls a virtual of the process in the
// child, Qt 6 a function set on the process. Only this file knows which Qt it is built with.

#include <QProcess>

// setupChild() runs in the child between fork and exec (Unix only): only async-signal-safe calls.
class ChildSetupProcess : public QProcess
{
public:
    explicit ChildSetupProcess(QObject *parent = nullptr) : QProcess(parent)
    {
#if QT_VERSION_MAJOR >= 6 && defined(Q_OS_UNIX)
        setChildProcessModifier([this] { setupChild(); });
#endif
    }

protected:
    virtual void setupChild() {}

#if QT_VERSION_MAJOR < 6
    void setupChildProcess() override
    {
        setupChild();
    }
#endif
};
