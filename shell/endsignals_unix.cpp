// Unix: the handler only writes a byte to a pipe; the event loop reads it and quits.
#include "endsignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Read end, then write end; -1 means not set up yet. Global because a signal handler receives no
// context.
int g_pipe[2] = {-1, -1};

void onEndSignal(int)
{
    // The handler can interrupt code that is about to look at errno, so write() must not leave its
    // own value there.
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool quitOnEndSignals()
{
    if (g_pipe[0] >= 0)
        return true;
    // Non-blocking, so a full pipe cannot hang the handler and the draining loop ends once the
    // pipe is empty.
    if (!QCoreApplication::instance() || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        qDebug().noquote() << "asked to end by a signal: ending";
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool all = true;
    // The call stands before "&& all" so that one failure does not skip the remaining signals.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        all = ::sigaction(signal, &action, nullptr) == 0 && all;
    return all;
}
