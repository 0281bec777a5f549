#pragma once

#include "hostchannel.h"
#include "mainwindow.h"
#include "portaltest.h"
#include "testhelpers.h"
#include "testportal.h"
#include "webtest.h"
#include "webviewcontroller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

// The client as a kiosk shell would run it: the real window on a host bridge of its own, the host
// channel on a socket, and a host connected to it that records every report. The settings are
// fresh and take the test portal's certificate.
class HostedClient
{
public:
    explicit HostedClient(const TerminalFiles &files = TerminalFiles()) : channel(&controller)
    {
        resetPortalSettings();
        ok = channel.listen(dir.filePath(QStringLiteral("host")));
        window = std::make_unique<MainWindow>(nullptr, files, &controller);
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
        const QString marker = QStringLiteral("sync-%1").arg(++m_sync);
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
        return waitUntil([this, &marker] { return controller.controlData().topTipStyle == marker; },
                         10000);
    }

    // Page content as text, read back from the page.
    QVariant evaluate(const QString &script)
    {
        return evaluateJavaScriptSync(window->portalWebView(), script);
    }

    ModalBoxWatcher boxes; // a person closing whatever box comes up
    QTemporaryDir dir;
    WebViewController controller;
    HostChannel channel;
    std::unique_ptr<MainWindow> window;
    QLocalSocket host;
    QStringList reports;
    bool ok = false;

private:
    int m_sync = 0;
};
