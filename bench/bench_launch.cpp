// First download of a run to the client started, and a later one, each against a bare QProcess
// start of the same program, with the real FreeRDP clients answering the probe. Every round is a
// fresh process (a first download happens once per run); launcher and bare rounds alternate.
// Also to the client reaching the server, against the same floor: what a person waits for.
#include "benchutil.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The first download comes no sooner than a login takes to show the portal.
constexpr int kPortalDelayMs = 500;
// A start in a web-engine process varies by several ms from one to the next: more rounds than
// the other benches, for a steadier median.
constexpr int kRounds = 15;
const char *const kModes[] = {"launch", "bare", "spawn"};

struct Stats
{
    double median, min, max;
};
Stats stats(const std::vector<double> &v)
{
    return {median(v), *std::min_element(v.begin(), v.end()),
            *std::max_element(v.begin(), v.end())};
}

struct Run
{
    double first = 0, later = 0, firstConnected = 0, laterConnected = 0;
};

bool runChild(const char *mode, const QString &program, const QString &rdp, const QString &config,
              Run &run)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The web view keeps its cache and data under the home: a private one, not the real one.
    env.insert(QStringLiteral("HOME"), config + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), config + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), config + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(BENCH_LAUNCH_CHILD),
                {QLatin1String(mode), program, rdp, QString::number(kPortalDelayMs)});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return false;
    return std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf", &run.first,
                       &run.later, &run.firstConnected, &run.laterConnected) == 4;
}

void printRow(const char *name, const Stats &s, const Stats &bare)
{
    std::printf("FIGURE|%s|%.2f ms (min %.2f, max %.2f)|bare QProcess start: %.2f ms (min %.2f, "
                "max %.2f)|%.2fx|-|\n",
                name, s.median, s.min, s.max, bare.median, bare.min, bare.max,
                bare.median > 0 ? s.median / bare.median : 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString rdp = dir.filePath(QStringLiteral("desk.rdp"));
    {
        QFile f(rdp);
        f.open(QIODevice::WriteOnly);
        f.write("full address:s:127.0.0.1:1\r\nusername:s:bench\r\n"
                "gatewayhostname:s:127.0.0.1:1\r\ngatewaypassword:s:pw\r\naudiomode:i:1\r\n");
    }
    for (const char *name : {"xfreerdp3", "xfreerdp"}) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (program.isEmpty())
            continue;
        std::map<std::string, std::vector<double>> v;
        for (int round = 0; round < kRounds; ++round) {
            const QString config = dir.filePath(QStringLiteral("config%1").arg(round));
            // Every mode in every place of the order in turn, and both ways round: none always
            // meets a warm cache, or what the same mode before it left behind.
            std::vector<std::string> order(std::begin(kModes), std::end(kModes));
            std::rotate(order.begin(), order.begin() + round % int(order.size()), order.end());
            if (round % 2 == 1)
                std::reverse(order.begin(), order.end());
            std::map<std::string, Run> runs;
            bool ok = true;
            for (const std::string &mode : order)
                ok = ok && runChild(mode.c_str(), program, rdp, config, runs[mode]);
            if (!ok) {
                std::fprintf(stderr, "bench_launch: a round with %s failed\n", name);
                return 1;
            }
            for (const auto &[kind, r] : runs) {
                v[kind + " first"].push_back(r.first);
                v[kind + " later"].push_back(r.later);
                v[kind + " first at server"].push_back(r.firstConnected);
                v[kind + " later at server"].push_back(r.laterConnected);
            }
        }
        const std::string tag = std::string(" (") + name + ")";
        printRow(("first download of a run to client started" + tag).c_str(),
                 stats(v["launch first"]), stats(v["bare first"]));
        printRow(("later download to client started" + tag).c_str(), stats(v["launch later"]),
                 stats(v["bare later"]));
        // What a start without fork would give, against the same floor.
        printRow(("first posix_spawn start" + tag).c_str(), stats(v["spawn first"]),
                 stats(v["bare first"]));
        printRow(("later posix_spawn start" + tag).c_str(), stats(v["spawn later"]),
                 stats(v["bare later"]));
        // The client's own start up to its first connection, in both.
        printRow(("first download of a run to client at the server" + tag).c_str(),
                 stats(v["launch first at server"]), stats(v["bare first at server"]));
        printRow(("later download to client at the server" + tag).c_str(),
                 stats(v["launch later at server"]), stats(v["bare later at server"]));
    }
    return 0;
}
