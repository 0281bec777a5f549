// Process start to the login window first painted, against a bare QMainWindow of the same size;
// and automatic login to the portal page loaded, against a bare QWebEngineView loading the same
// page. Each pair is measured side by side, alternating, in one run.
#include "benchutil.h"
#include "settings.h"
#include "testportal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>

namespace {
// Seconds since the epoch on the system clock, because the child subtracts this value from its own
// reading and both processes must count from the same origin.
double wallNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Gives back the seconds the child prints: the child works out the difference itself, so its exit
// and the reading of its output are not counted.
double runChild(const QProcessEnvironment &env, const QStringList &args)
{
    QProcess child;
    child.setProcessEnvironment(env);
    QStringList all = args;
    // The start time goes in after the mode, so args must hold at least the mode. {"webview", url}
    // becomes mode, time, url, which the child reads as argv[1], argv[2] and argv[3]. Fixed
    // notation with six decimals keeps microseconds; the default six significant digits would
    // round away whole seconds.
    all.insert(1, QString::number(wallNow(), 'f', 6));
    child.start(QStringLiteral(BENCH_CHILD), all);
    QElapsedTimer t;
    t.start();
    // Pumping events instead of blocking lets objects in this process, such as the portal, go on
    // working while the child runs, for up to 60 seconds.
    while (child.state() != QProcess::NotRunning && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return child.readAllStandardOutput().trimmed().toDouble();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? atoi(argv[1]) : 7;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    const QString settingsDir = home.filePath(QStringLiteral("config/bench_startup_child"));
    QDir().mkpath(settingsDir);
    const QString ini = settingsDir + QStringLiteral("/ClientConfig.ini");

    std::vector<double> client, bare;
    for (int i = 0; i < rounds; ++i) {
        // No client start inherits settings from the round before.
        QFile::remove(ini);
        client.push_back(runChild(env, {QStringLiteral("client")}));
        bare.push_back(runChild(env, {QStringLiteral("bare")}));
    }
    printFigure("start to login window painted", median(client) * 1000, "ms", median(bare) * 1000,
                "bare QMainWindow", 1.3);

    TestPortal portal;
    if (!portal.start())
        return 1;
    portal.route(
        "/", TestPortal::page("<html><body><h1>Desktops</h1><p>bench portal</p></body></html>"));
    std::vector<double> login, view;
    for (int i = 0; i < rounds; ++i) {
        {
            // The inner scope matters: the QSettings destructor writes the file out before the
            // child is started.
            QSettings s(ini, QSettings::IniFormat);
            s.clear();
            s.setValue(QStringLiteral("serviceIP"), portal.address());
            s.setValue(QStringLiteral("autologin"), QStringLiteral("1"));
            s.setValue(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
        }
        login.push_back(runChild(env, {QStringLiteral("portal")}));
        view.push_back(runChild(
            env, {QStringLiteral("webview"), portal.baseUrl() + QStringLiteral("/?sid=&a=a/")}));
    }
    printFigure("automatic login to portal loaded", median(login) * 1000, "ms", median(view) * 1000,
                "bare QWebEngineView", 1.15);
    return 0;
}
