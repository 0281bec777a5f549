#pragma once

#include "hostchannel.h"
#include "mainwindow.h"
#include "testhelpers.h"
#include "testportal.h"
#include "webviewcontroller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

// Runs a script in the view's page and waits (bounded) for its value.
inline QVariant runAndWait(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    if (!view)
        return result;
    view->page()->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 10000)
        QTest::qWait(10);
    return result;
}

// The client as a kiosk shell would run it: the real window, the host channel on a socket, and a
// host connected to it that records every report.
class HostedClient
{
public:
    explicit HostedClient(const TerminalFiles &files = TerminalFiles())
        : channel(WebViewController::instance())
    {
        resetTestSettings();
        ok = channel.listen(dir.filePath(QStringLiteral("host")));
        window = std::make_unique<MainWindow>(nullptr, files);
        window->show();
        host.connectToServer(channel.fullServerName());
        ok = ok && host.waitForConnected(3000);
        QObject::connect(&host, &QLocalSocket::readyRead, [this] {
            while (host.canReadLine()) {
                const QJsonObject o = QJsonDocument::fromJson(host.readLine()).object();
                reports << o.value(QStringLiteral("key")).toString();
            }
        });
    }

    // Sends the pairs over the socket and returns once the client has applied them all.
    bool send(const QList<QPair<QString, QString>> &pairs)
    {
        static int sync = 0; // across clients: the controller outlives each of them
        const QString marker = QStringLiteral("sync-%1").arg(++sync);
        QByteArray out;
        auto lineOf = [](const QString &k, const QString &v) {
            return QJsonDocument(
                       QJsonObject{{QStringLiteral("key"), k}, {QStringLiteral("value"), v}})
                       .toJson(QJsonDocument::Compact) +
                   '\n';
        };
        for (const auto &p : pairs)
            out += lineOf(p.first, p.second);
        out += lineOf(QStringLiteral("top_tip_style"), marker);
        host.write(out);
        host.flush();
        QElapsedTimer t;
        t.start();
        while (WebViewController::instance()->controlData().topTipStyle != marker &&
               t.elapsed() < 10000)
            QTest::qWait(10);
        return WebViewController::instance()->controlData().topTipStyle == marker;
    }

    // Page content as text, read back from the page.
    QVariant evaluate(const QString &script) { return runAndWait(window->portalWebView(), script); }

    ModalBoxWatcher boxes; // a person closing whatever box comes up
    QTemporaryDir dir;
    HostChannel channel;
    std::unique_ptr<MainWindow> window;
    QLocalSocket host;
    QStringList reports;
    bool ok = false;
};
