// One run of the client launch bench: start-up as the program does it (the client probe begun at
// once), a first download after the time a login takes to reach the portal, then a later one.
// Prints the two times from "download finished" to "client process started", in ms. In bare mode
// the same program is started with a plain QProcess at the same moments instead. Both first show a
// web view with a page, as the program has when a download comes: every process start copies the
// page tables of what the process has mapped, and a small process would hide that cost. In spawn
// mode the program is started with posix_spawn (a vfork that copies nothing), set up as the
// launcher sets up its client: stdin and merged output on pipes, a session of its own.
#include "clientlauncher.h"
#include "clientprobe.h"
#include "rdpclient.h"
#include "settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

double timeToStarted(const std::function<QProcess *()> &start)
{
    QElapsedTimer clock;
    clock.start();
    QProcess *p = start();
    if (p->state() != QProcess::Running) {
        QEventLoop loop;
        QObject::connect(p, &QProcess::started, &loop, &QEventLoop::quit);
        QObject::connect(p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (p->state() != QProcess::Running)
        return -1;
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
    if (!bare && !spawn)
        ClientProbe::instance()->learn(rdpclient::program()); // as main does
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
    double times[2];
    for (double &t : times) {
        if (spawn) {
            if ((t = timeToSpawned(program, rdpFile)) < 0)
                return 1;
            continue;
        }
        t = timeToStarted([&]() -> QProcess * {
            if (bare) {
                auto *p = new QProcess(&owner);
                p->start(program, {rdpFile}, QIODevice::ReadWrite);
                return p;
            }
            return launchRdpClient(&owner, rdpFile, defaultProcessStarter());
        });
        if (t < 0)
            return 1;
    }
    std::printf("%.3f %.3f\n", times[0], times[1]);
    return 0;
}
