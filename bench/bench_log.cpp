// Log handler throughput against the floor of the same open, append, flush and close done with
// plain C stdio, side by side in one run.
#include "benchutil.h"
#include "logmessagehandler.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QDir(clientConfigDir()).removeRecursively();
    QDir().mkpath(clientConfigDir());
    const int n = argc > 1 ? atoi(argv[1]) : 20000;
    const QString message =
        QStringLiteral("portal page loaded: https://10.1.2.3/?sid=&a=a/ in 182 ms");

    std::vector<double> handler, floor;
    const QByteArray stdioPath =
        QFile::encodeName(clientConfigDir() + QStringLiteral("/stdio.txt"));
    for (int round = 0; round < 5; ++round) {
        double t = nowSeconds();
        for (int i = 0; i < n; ++i)
            logMessageHandler(QtDebugMsg, QMessageLogContext(), message);
        handler.push_back(n / (nowSeconds() - t));

        const QByteArray line = "(2026-12-20 10:00:00 ) Debug: " + message.toUtf8() + "\r\n";
        t = nowSeconds();
        for (int i = 0; i < n; ++i) {
            FILE *f = std::fopen(stdioPath.constData(), "ab");
            if (!f)
                return 1;
            std::fwrite(line.constData(), 1, size_t(line.size()), f);
            std::fflush(f);
            std::fclose(f);
        }
        floor.push_back(n / (nowSeconds() - t));
    }
    // Throughput: the floor is the faster one, so the ratio is floor over handler.
    const double h = median(handler), f = median(floor);
    std::printf("FIGURE|log handler|%.0f msg/s|stdio floor: %.0f msg/s|%.2fx|goal 1.50x|%s\n", h, f,
                f / h, f / h <= 1.5 ? "met" : "missed");
    QDir(clientConfigDir()).removeRecursively();
    return 0;
}
