// One run of the client launch bench: start-up as the program does it (the client probe begun at
// once), a first download after the time a login takes to reach the portal, then a later one.
// Prints the two times from "download finished" to the client running (its program is what the
// process executes), in ms. The program's launch goes through the client stub started at start-up,
// as the download page's does. In bare mode the same program is started with a plain QProcess at
// the same moments instead. Both first show a
// web view with a page, as the program has when a download comes: every process start copies the
// page tables of what the process has mapped, and a small process would hide that cost. In spawn
// mode the program is started with posix_spawn (a vfork that copies nothing), set up as the
// launcher sets up its client: stdin and merged output on pipes, a session of its own.
#include "clientlauncher.h"
#include "clientprobe.h"
#include "rdpclient.h"
#include "settings.h"
#include "warmstart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#ifdef BENCH_WITH_WEBENGINE
#include <QWebEngineView>
#endif

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kLaterMs = WarmStart::kRestartMs + 300;
constexpr useconds_t kPollUs = 50;

// Started means the program runs in the process: its executable is the client's. A process that
// still runs the stub, or has not run exec yet, has not started it.
bool runsProgram(qint64 pid, const QByteArray &program)
{
    char exe[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = ::readlink(link.constData(), exe, sizeof exe);
    return n > 0 && QByteArray(exe, int(n)) == program;
}

double timeToStarted(const std::function<QProcess *()> &start, const QByteArray &program)
{
    QElapsedTimer clock;
    clock.start();
    QProcess *p = start();
    // Watched the same way for every kind of start, the event loop run in between for a start
    // that waits for the client's probe. Not without a pause: reading the link without end holds
    // up the very exec it waits for (by about 3 ms here).
    while (!(p->processId() > 0 && runsProgram(p->processId(), program))) {
        if (clock.elapsed() > 20000)
            return -1;
        QCoreApplication::processEvents();
        ::usleep(kPollUs);
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    // As the program ends a client whose page went away: deleting the process object ends it
    // without a message box, which would outlive the application object.
    delete p;
    return ms;
}

// posix_spawn returns once the child has run exec (or failed to), so no waiting follows.
double timeToSpawned(const QString &program, const QString &rdpFile)
{
    QElapsedTimer clock;
    clock.start();
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const QByteArray path = program.toLocal8Bit(), file = rdpFile.toLocal8Bit();
    char *arguments[] = {const_cast<char *>(path.constData()), const_cast<char *>(file.constData()),
                         nullptr};
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
    const double ms = clock.nsecsElapsed() / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : {in[0], in[1], out[0], out[1]})
        ::close(fd);
    if (failed)
        return -1;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return ms;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const bool bare = qstrcmp(argv[1], "bare") == 0;
    const bool spawn = qstrcmp(argv[1], "spawn") == 0;
    const QString program = QString::fromLocal8Bit(argv[2]);
    const QString rdpFile = QString::fromLocal8Bit(argv[3]);
    const int portalDelayMs = atoi(argv[4]);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    writeClientConfig(QStringLiteral("rdpclient"), program);
    if (!bare && !spawn) {
        // As main does; its stub comes up once the window is, long before a first download.
        ClientProbe::instance()->learn(rdpclient::program());
        WarmStart::instance()->prepare();
    }
#ifdef BENCH_WITH_WEBENGINE
    // The program's own address space: a shown web view with a page in it.
    QWebEngineView view;
    view.resize(1366, 768);
    view.show();
    {
        QEventLoop loop;
        QObject::connect(&view, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        view.setHtml(
            QStringLiteral("<html><body><h1>Desktops</h1><p>A portal page.</p>"
                           "<script>document.body.append(new Date())</script></body></html>"));
        loop.exec();
    }
#endif
    wait(portalDelayMs);

    QObject owner;
    const QByteArray real = QFileInfo(program).canonicalFilePath().toLocal8Bit();
    double times[2];
    for (double &t : times) {
        // A later download comes a while after the first.
        if (&t != times)
            wait(kLaterMs);
        if (spawn) {
            if ((t = timeToSpawned(program, rdpFile)) < 0)
                return 1;
            continue;
        }
        t = timeToStarted(
            [&]() -> QProcess * {
                if (bare) {
                    auto *p = new QProcess(&owner);
                    p->start(program, {rdpFile}, QIODevice::ReadWrite);
                    return p;
                }
                // As the download page does.
                return launchRdpClient(&owner, rdpFile, WarmStart::instance());
            },
            real);
        if (t < 0)
            return 1;
    }
    std::printf("%.3f %.3f\n", times[0], times[1]);
    return 0;
}
