#pragma once

// The child-process hook as Qt 5 and Qt 6 offer it: Qt 5 calls a virtual of the process in the
// child, Qt 6 a function set on the process. Only this file knows which Qt it is built with.

#include <QProcess>

// Qt 6 starts a process the vfork way: nothing of this one is copied, and the start is over once
// the child runs exec. Qt 5 forks every start, copying this process's page tables.
constexpr bool kPlainStartCopiesNothing = QT_VERSION_MAJOR >= 6;

// setupChild() runs in the child between fork and exec (Unix only): only async-signal-safe calls.
// Without the hook, Qt 6 is not told of one at all.
class ChildSetupProcess : public QProcess
{
public:
    explicit ChildSetupProcess(QObject *parent = nullptr, bool hook = true) : QProcess(parent)
    {
#if QT_VERSION_MAJOR >= 6 && defined(Q_OS_UNIX)
        if (hook)
            setChildProcessModifier([this] { setupChild(); });
#else
        Q_UNUSED(hook)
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
