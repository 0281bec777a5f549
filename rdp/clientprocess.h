#pragma once

#include "clientsession.h"
#include "processcompat.h"

#include <QVariant>

#ifdef Q_OS_UNIX
#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// The client's process, in a session of its own: with no controlling terminal it asks its
// questions on the pipes the prompts read, never on a terminal this program was started from.
//
// Whatever starts in it holds no descriptor of this program but its standard ones and the one
// kept for it (where its arguments come from): FreeRDP reads from servers this program does not
// control, and this program holds the browser's channels and shared memory. It also ends when
// this program does, however this program ends.
class ClientProcess : public ChildSetupProcess
{
public:
    explicit ClientProcess(QObject *parent) : ChildSetupProcess(parent, true)
    {
#ifdef Q_OS_UNIX
        m_parent = ::getpid();
#endif
    }
    // The base class ends a client that still runs; that end is this program's, not a failure.
    ~ClientProcess() override
    {
        setProperty(ClientSession::kEndedHereProperty, true);
    }

    // A descriptor the next start hands on under its number; -1 for none.
    void keepDescriptor(int fd)
    {
        m_kept = fd;
    }

protected:
#ifdef Q_OS_UNIX
    void setupChild() override
    {
        ::setsid();
        // Ended as the process object's destructor ends it. A parent gone before this call is
        // no longer this one's.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != m_parent)
            ::_exit(127);
        closeOnExec();
        if (m_kept >= 0)
            ::fcntl(m_kept, F_SETFD, 0);
    }
#endif

private:
#ifdef Q_OS_UNIX
    // Every descriptor above 2 closed by the exec, not before it: Qt's own channel that tells a
    // failed exec stays until then. Only async-signal-safe calls.
    static void closeOnExec()
    {
#ifdef SYS_close_range
        constexpr unsigned kCloseRangeCloexec = 1u << 2;
        if (::syscall(SYS_close_range, 3u, ~0u, kCloseRangeCloexec) == 0)
            return;
#endif
        // Kernels before 5.11: each open descriptor, as /proc lists them.
        const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            for (int fd = 3; fd < 65536; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            return;
        }
        alignas(8) char buffer[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (long at = 0; at < n;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
                int fd = 0;
                const char *c = entry->d_name;
                for (; *c >= '0' && *c <= '9'; ++c)
                    fd = fd * 10 + (*c - '0');
                if (*c == '\0' && c != entry->d_name && fd > 2 && fd != dir)
                    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
                at += entry->d_reclen;
            }
        }
        ::close(dir);
    }

    pid_t m_parent = 0;
#endif
    int m_kept = -1;
};
