// One run of the client launch bench: start-up as the program does it (the client probe begun at
// once), a first download after the time a login takes to reach the portal, then a later one.
// Prints the two times from "download finished" to the client running (its program is what the
// process executes, seen from a thread of its own: the launcher may return after the client runs),
// then the two times to the client reaching the server (its first connection to a listener of this
// process, which the settings file names), in ms. In bare mode the same program is started with a
// plain QProcess at the same moments instead. Both first show a web view with a page, as the
// program has when a download comes: every process start copies the page tables of what the
// process has mapped, and a small process would hide that cost. In spawn mode the program is
// started with posix_spawn (a vfork that copies nothing), set up as the launcher sets up its
// client: stdin and merged output on pipes, a session of its own. Every mode runs as from a
// desktop's menu, with no terminal.
#include "clientlauncher.h"
#include "clientprobe.h"
#include "rdpclient.h"
#include "settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#ifdef BENCH_WITH_WEBENGINE
#include <QWebEngineView>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kLaterMs = 800;
constexpr useconds_t kPollUs = 50;

// Started means the program runs in the process: its executable is the client's. A process that
// has not run exec yet has not started it.
bool runsProgram(qint64 pid, const QByteArray &program)
{
    char exe[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = ::readlink(link.constData(), exe, sizeof exe);
    return n > 0 && QByteArray(exe, int(n)) == program;
}

// The stand-in server: a listening socket the client's first connection comes to.
struct Listener
{
    int fd = -1;
    quint16 port = 0;
    bool open()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return false;
        port = ntohs(address.sin_port);
        return true;
    }
    // True once a connection has come; it is closed at once.
    bool accepted()
    {
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return false;
        ::close(c);
        return true;
    }
    // Whatever an earlier client left in the queue.
    void drain()
    {
        while (accepted()) {
        }
    }
};

// Watches, from a thread of its own, for a child of the calling thread that runs the program. A
// look only once the start has returned would count whatever the launcher does after the client's
// start as part of it: FreeRDP 3 reads its arguments from a stream written after it runs.
class StartWatch
{
public:
    StartWatch(const QByteArray &program, const QElapsedTimer &clock)
        : m_children("/proc/self/task/" + QByteArray::number(qint64(::gettid())) + "/children"),
          m_program(program), m_clock(clock), m_thread([this] { run(); })
    {
    }
    ~StartWatch() { m_thread.join(); }
    // Once the clock runs: the thread's own start is no part of the figure.
    void begin() { m_begun = true; }
    bool done() const { return m_done; }
    // Ms on the clock when it was seen, -1 after 20 s.
    double ms() const { return m_ms; }

private:
    void run()
    {
        while (!m_begun)
            ::usleep(kPollUs);
        while (m_clock.elapsed() <= 20000) {
            char text[4096];
            const int fd = ::open(m_children.constData(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
            if (fd >= 0)
                ::close(fd);
            for (const QByteArray &field : QByteArray(text, int(qMax<ssize_t>(n, 0))).split(' ')) {
                const QByteArray pid = field.trimmed();
                if (!pid.isEmpty() && runsProgram(pid.toLongLong(), m_program)) {
                    m_ms = m_clock.nsecsElapsed() / 1e6;
                    m_done = true;
                    return;
                }
            }
            ::usleep(kPollUs);
        }
        m_done = true;
    }

    const QByteArray m_children;
    const QByteArray m_program;
    const QElapsedTimer &m_clock;
    std::atomic<double> m_ms{-1};
    std::atomic<bool> m_begun{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

struct Times
{
    double started = -1, connected = -1;
};

// Ms on the clock once `done` holds, -1 after 20 s. The event loop runs in between, for a start
// that waits for the client's probe; and not without a pause: reading the process's link without
// end holds up the very exec it waits for (by about 3 ms here).
double pollUntil(const std::function<bool()> &done, const QElapsedTimer &clock)
{
    while (!done()) {
        if (clock.elapsed() > 20000)
            return -1;
        QCoreApplication::processEvents();
        ::usleep(kPollUs);
    }
    return clock.nsecsElapsed() / 1e6;
}

double untilConnected(Listener &listener, const QElapsedTimer &clock)
{
    return pollUntil([&listener] { return listener.accepted(); }, clock);
}

Times timeToStarted(const std::function<QProcess *()> &start, const QByteArray &program,
                    Listener &listener)
{
    listener.drain();
    QElapsedTimer clock;
    // Watched the same way for every kind of start.
    StartWatch watch(program, clock);
    clock.start();
    watch.begin();
    QProcess *p = start();
    Times t;
    pollUntil([&] { return watch.done(); }, clock);
    t.started = watch.ms();
    if (t.started >= 0)
        t.connected = untilConnected(listener, clock);
    // As the program ends a client whose page went away: deleting the process object ends it
    // without a message box, which would outlive the application object.
    delete p;
    return t;
}

// posix_spawn returns once the child has run exec (or failed to), so no waiting follows for the
// start.
Times timeToSpawned(const QString &program, const QString &rdpFile, Listener &listener)
{
    listener.drain();
    Times t;
    QElapsedTimer clock;
    clock.start();
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return t;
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
    // The client's ends: a client that writes to its output must not block on a full pipe.
    ::close(in[0]);
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    if (!failed) {
        t.started = ms;
        t.connected = untilConnected(listener, clock);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(in[1]);
    ::close(out[0]);
    return t;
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
    ::setsid();
    QApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const bool bare = qstrcmp(argv[1], "bare") == 0;
    const bool spawn = qstrcmp(argv[1], "spawn") == 0;
    const QString program = QString::fromLocal8Bit(argv[2]);
    const QString downloaded = QString::fromLocal8Bit(argv[3]);
    const int portalDelayMs = atoi(argv[4]);
    // The settings file as downloaded, its addresses turned to this run's listener.
    Listener listener;
    if (!listener.open())
        return 1;
    const QString rdpFile = QFileInfo(downloaded).absolutePath() +
                            QStringLiteral("/desk-%1.rdp").arg(QCoreApplication::applicationPid());
    {
        QFile in(downloaded), out(rdpFile);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 1;
        out.write(in.readAll().replace("127.0.0.1:1\r",
                                       "127.0.0.1:" + QByteArray::number(listener.port) + '\r'));
    }
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeFile{rdpFile};
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    writeClientConfig(QStringLiteral("rdpclient"), program);
    if (!bare && !spawn) {
        // As main does.
        ClientProbe::instance()->learn(rdpclient::program());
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
    Times times[2];
    for (Times &t : times) {
        // A later download comes a while after the first.
        if (&t != times)
            wait(kLaterMs);
        if (spawn) {
            t = timeToSpawned(program, rdpFile, listener);
            if (t.started < 0 || t.connected < 0)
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
                // As the download page does once it has ended.
                return launchRdpClient(&owner, rdpFile);
            },
            real, listener);
        if (t.started < 0 || t.connected < 0)
            return 1;
    }
    std::printf("%.3f %.3f %.3f %.3f\n", times[0].started, times[1].started, times[0].connected,
                times[1].connected);
    return 0;
}
