#pragma once

#include "clientsession.h"
#include "processcompat.h"

#include <QVariant>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The client's process. With `ownSession` it gets a session of its own when started directly:
// with no controlling terminal it asks its questions on the pipes the prompts read, never on a
// terminal this program was started from. A program without one passes false: its client has no
// terminal either way, and Qt 6's start without the hook measured quickest. A process that starts
// the stub (WarmStart) leaves the session to the stub.
class ClientProcess : public ChildSetupProcess
{
public:
    explicit ClientProcess(QObject *parent, bool ownSession = true)
        : ChildSetupProcess(parent, ownSession), m_ownSession(ownSession)
    {
    }
    // The base class ends a client that still runs; that end is this program's, not a failure.
    ~ClientProcess() override { setProperty(ClientSession::kEndedHereProperty, true); }

protected:
#ifdef Q_OS_UNIX
    void setupChild() override
    {
        if (m_ownSession)
            ::setsid();
    }
#endif

private:
    const bool m_ownSession;
};
