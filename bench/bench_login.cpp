// Start to the remote desktop client started, with automatic login against a portal whose page
// starts the download on load, held against two floors measured in the same run: a bare view that
// loads the page, saves the download and starts the client; and the same after a sequential
// identity request. The portal answers the identity request and the page after a server-side
// delay of 0, 50 and 150 ms. Rounds alternate the three programs.
#include "benchutil.h"
#include "settings.h"
#include "testportal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <map>
#include <utility>

namespace {
double wallNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Seconds from this process starting the child to the client program marking its start; 0 when
// the client did not start.
double runChild(const QProcessEnvironment &env, const QString &mark, const QStringList &args)
{
    QFile::remove(mark);
    QProcess child;
    child.setProcessEnvironment(env);
    // SKYLOFT_BENCH_VERBOSE shows what the children log.
    if (qEnvironmentVariableIsEmpty("SKYLOFT_BENCH_VERBOSE")) {
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
    } else {
        child.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    const double started = wallNow();
    child.start(QStringLiteral(BENCH_CHILD), args);
    QElapsedTimer t;
    t.start();
    double result = 0;
    while (t.elapsed() < 30000 && child.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QFile f(mark);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll().trimmed();
            if (!text.isEmpty()) {
                result = text.toDouble() - started;
                break;
            }
        }
    }
    child.kill();
    child.waitForFinished(5000);
    // The engine's helpers go with their browser; give them the moment.
    QThread::msleep(100);
    return result;
}

void printRow(const QString &name, const std::vector<double> &value,
              const std::vector<double> &floor, const QString &floorName, double goal)
{
    const auto span = [](const std::vector<double> &v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return QStringLiteral("%1 ms (%2–%3)")
            .arg(median(v) * 1000, 0, 'f', 1)
            .arg(*lo * 1000, 0, 'f', 1)
            .arg(*hi * 1000, 0, 'f', 1);
    };
    const double ratio = median(floor) > 0 ? median(value) / median(floor) : 0;
    const QString goalText =
        goal > 0 ? QStringLiteral("goal %1x").arg(goal, 0, 'f', 2) : QStringLiteral("-");
    const QString verdict = goal <= 0       ? QString()
                            : ratio <= goal ? QStringLiteral("met")
                                            : QStringLiteral("missed");
    // Named with its floor: one figure is held against two, and the table keys rows by name.
    std::printf("FIGURE|%s, against %s|%s|%s: %s|%.2fx|%s|%s\n", qPrintable(name),
                qPrintable(floorName), qPrintable(span(value)), qPrintable(floorName),
                qPrintable(span(floor)), ratio, qPrintable(goalText), qPrintable(verdict));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    // Everything the children write stays in this home, the client program first on PATH.
    QTemporaryDir home;
    const QString bin = home.filePath(QStringLiteral("bin"));
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(bin);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Under every name the client looks for, so that no installed client is found first.
    for (const char *name : {"xfreerdp3", "xfreerdp", "wlfreerdp3", "wlfreerdp"})
        QFile::link(QStringLiteral(BENCH_MARKCLIENT), bin + QLatin1Char('/') + QLatin1String(name));
    const QString mark = home.filePath(QStringLiteral("mark"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("SKYLOFT_BENCH_MARK"), mark);
    // The settings are written here as the child reads them: same folder, same key file.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication::setApplicationName(QStringLiteral("bench_login_child"));

    TestPortal portal;
    if (!portal.start())
        return 1;
    portal.route("/", TestPortal::page("<html><body><h1>Desktops</h1>"
                                       "<script>location.href='/desktop.rdp';</script>"
                                       "</body></html>"));
    portal.route("/desktop.rdp",
                 TestPortal::attachment("full address:s:127.0.0.1:3389\r\nusername:s:bench\r\n",
                                        "desktop.rdp"));
    const auto writeSettings = [&] {
        QFile::remove(clientConfigPath());
        writeClientConfig(QStringLiteral("serviceIP"), portal.address());
        writeClientConfig(QStringLiteral("autologin"), QStringLiteral("1"));
        writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
        writeClientConfig(QStringLiteral("recordpass"), QStringLiteral("1"));
        writeClientConfig(QStringLiteral("user"), QStringLiteral("bench"));
        writeClientConfig(QStringLiteral("password"), QStringLiteral("bench-pw"));
    };

    // Written once, before the unmeasured starts: a write with its syncs and the keyring's own
    // slows the next start of any program here by up to 20 ms, for well over 300 ms after it, and
    // the client, which writes nothing on a login that changes nothing, would be charged for it.
    // They are written again only if a start changed them.
    writeSettings();
    const auto settingsText = [] {
        QFile file(clientConfigPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QByteArray written = settingsText();
    int rewrites = 0;
    // Each program runs once unmeasured first: the first program in a new home builds the caches
    // the others then find (the NSS database, Qt Quick's shader cache), and would be charged for
    // them.
    for (const QString &mode :
         {QStringLiteral("client"), QStringLiteral("bare"), QStringLiteral("sequential")})
        runChild(env, mark, {mode, portal.baseUrl()});
    for (const int delay : {0, 50, 150}) {
        portal.setAnswerDelay(TestPortal::identityPath(), delay);
        portal.setAnswerDelay("/", delay);
        std::map<QString, std::vector<double>> times;
        const QStringList order = {QStringLiteral("client"), QStringLiteral("bare"),
                                   QStringLiteral("sequential")};
        int failed = 0;
        for (int i = 0; i < rounds; ++i) {
            for (int k = 0; k < order.size(); ++k) {
                // Each round starts with another program, so none always runs first.
                const QString mode = order[(i + k) % order.size()];
                if (mode == QLatin1String("client") && settingsText() != written) {
                    writeSettings();
                    written = settingsText();
                    ++rewrites;
                    QThread::msleep(1000);
                }
                const double t = runChild(env, mark, {mode, portal.baseUrl()});
                if (t > 0)
                    times[mode].push_back(t);
                else
                    ++failed;
            }
        }
        if (failed || times.size() < 3) {
            std::printf("bench_login: %d starts at %d ms did not reach the client\n", failed,
                        delay);
            if (times.size() < 3)
                return 1;
        }
        if (rewrites)
            std::printf("bench_login: a client start changed its settings; written again %d "
                        "times\n",
                        std::exchange(rewrites, 0));
        const QString at = QStringLiteral(", server delay %1 ms").arg(delay);
        printRow(QStringLiteral("start to client started") + at, times["client"], times["bare"],
                 QStringLiteral("bare view"), delay == 0 ? 1.10 : 0);
        printRow(QStringLiteral("start to client started") + at, times["client"],
                 times["sequential"], QStringLiteral("identity request, then bare view"),
                 delay == 0 ? 0 : 1.0);
    }
    return 0;
}
