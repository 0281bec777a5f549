// Started by bench_login, one start each: the client logging in by itself ("client"), or one of
// the two floors it is held against: a bare view that loads the portal page, saves the download
// and starts the client program ("bare"), and the same after a sequential identity request
// ("sequential"). Each runs until the parent ends it; the client program marks the moment.
#include "appcompat.h"
#include "clientprobe.h"
#include "earlystart.h"
#include "fontwarmup.h"
#include "mainwindow.h"
#include "rdpclient.h"
#include "webcompat.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {
// The test portal's certificate is made for the run, as the client's setting allows.
struct Page : webcompat::WebEnginePage
{
    using webcompat::WebEnginePage::WebEnginePage;
    bool certificateError(const QWebEngineCertificateError &) override { return true; }
};

// The least a program can do: load the page, save what it downloads, start the client on it.
std::unique_ptr<QWebEngineView> openBareView(const QUrl &page)
{
    auto view = std::make_unique<QWebEngineView>();
    view->setPage(new Page(view.get()));
    view->resize(636, 331);
    QObject::connect(view->page()->profile(), &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadItem *item) {
                         item->setDownloadDirectory(
                             QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
                         item->setDownloadFileName(QStringLiteral("tmp.rdp"));
                         QObject::connect(item, webcompat::downloadFinished, [item] {
                             auto *client = new QProcess(qApp);
                             client->start(
                                 QStandardPaths::findExecutable(QStringLiteral("xfreerdp")),
                                 {item->downloadDirectory() + QStringLiteral("/tmp.rdp")});
                         });
                         item->accept();
                     });
    view->load(page);
    view->show();
    return view;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    // As from a desktop's menu, with no terminal: a program started from one gives its client a
    // session of its own, and each start takes longer.
    ::setsid();
    const QString mode = QString::fromLatin1(argv[1]);
    // As the program's own start does; the floors have none.
    std::unique_ptr<FontWarmUp> fonts;
    if (mode == QLatin1String("client"))
        fonts = std::make_unique<FontWarmUp>();
    enableHighDpiScaling();
    QApplication app(argc, argv);
    if (mode == QLatin1String("client")) {
        // As the program's own start does.
        EarlyStart early;
        ClientProbe::instance()->learn(rdpclient::program());
        MainWindow window;
        window.show();
        return app.exec();
    }
    if (argc < 3)
        return 2;
    const QString base = QString::fromLatin1(argv[2]);
    const QUrl page(base + QStringLiteral("/?sid=&a=a/"));
    std::unique_ptr<QWebEngineView> view;
    if (mode == QLatin1String("bare")) {
        view = openBareView(page);
        return app.exec();
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + QStringLiteral("/public/velbay-identify/is-me.do")));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    QNetworkReply *reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        reply->readAll();
        view = openBareView(page);
    });
    return app.exec();
}
