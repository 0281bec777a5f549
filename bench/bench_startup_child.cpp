// Started by bench_startup: shows the login window (or a bare window of the same size) and
// prints, at its first paint, how long it took since the parent started this process.
#include "appcompat.h"
#include "fontwarmup.h"
#include "mainwindow.h"
#include "webcompat.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
double wallNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
double g_start = 0;

void reportAndQuit()
{
    std::printf("%.6f\n", wallNow() - g_start);
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !done) {
            done = true;
            reportAndQuit();
        }
        return false;
    }
    bool done = false;
};
} // namespace

int main(int argc, char **argv)
{
    g_start = std::atof(argv[2]);
    const QString mode = QString::fromLatin1(argv[1]);
    // The program's own start makes it before the application object; the floors have none.
    std::unique_ptr<FontWarmUp> fonts;
    if (mode == QLatin1String("portal") || mode == QLatin1String("client"))
        fonts = std::make_unique<FontWarmUp>();
    enableHighDpiScaling();
    QApplication app(argc, argv);
    FirstPaint probe;
    if (mode == QLatin1String("portal")) {
        // Automatic login: stop when the portal page has loaded.
        MainWindow window;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWebEngineView *view = window.portalWebView()) {
                poll.stop();
                QObject::connect(view, &QWebEngineView::loadFinished, &reportAndQuit);
            }
        });
        poll.start(1);
        window.show();
        return app.exec();
    }
    if (mode == QLatin1String("webview")) {
        // The test portal's certificate is made for the run, as the client's setting allows.
        struct Page : webcompat::WebEnginePage
        {
            using webcompat::WebEnginePage::WebEnginePage;
            bool certificateError(const QWebEngineCertificateError &) override { return true; }
        };
        QWebEngineView view;
        view.setPage(new Page(&view));
        view.resize(636, 331);
        QObject::connect(&view, &QWebEngineView::loadFinished, &reportAndQuit);
        view.load(QUrl(QString::fromLatin1(argv[3])));
        view.show();
        return app.exec();
    }
    if (mode == QLatin1String("client")) {
        MainWindow window;
        window.installEventFilter(&probe);
        window.show();
        return app.exec();
    }
    QMainWindow bare;
    bare.resize(636, 331);
    bare.installEventFilter(&probe);
    bare.show();
    return app.exec();
}
