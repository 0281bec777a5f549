#pragma once

#include "processcompat.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// Shell lines that write to `record`, whole once it is there, whether the process can open a
// controlling terminal ("tty open" or "tty none") and whether it leads a session of its own
// ("leader yes" or "leader no").
inline QByteArray terminalReport(const QString &record)
{
    const QByteArray path = record.toUtf8();
    return "{ if (: </dev/tty) 2>/dev/null; then echo 'tty open'; else echo 'tty none'; fi\n"
           "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ] && echo 'leader yes' || echo 'leader no'\n"
           "} > '" +
           path + ".part'\nmv '" + path + ".part' '" + path + "'\n";
}

// Starts its program as the first process of a session of its own; with a terminal, that terminal
// becomes the session's controlling one, as a login shell's is.
class SessionProcess : public ChildSetupProcess
{
public:
    explicit SessionProcess(bool terminal)
    {
        if (!terminal)
            return;
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_terminal = ::ptsname(m_master);
    }
    ~SessionProcess() override
    {
        if (state() != NotRunning) {
            kill();
            waitForFinished(5000);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    // False when a terminal was asked for and none could be had.
    bool isSetUp() const { return m_master < 0 || !m_terminal.isEmpty(); }

protected:
    void setupChild() override
    {
        ::setsid();
        // A session leader without a terminal takes the first one it opens.
        if (!m_terminal.isEmpty())
            ::open(m_terminal.constData(), O_RDWR);
    }

private:
    int m_master = -1;
    QByteArray m_terminal;
};
