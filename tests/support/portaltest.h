#pragma once

// What the tests of a login to the test portal share. Only tests that link the application
// include this.

#include "mainwindow.h"
#include "qprogressindicator.h"
#include "settings.h"
#include "testhelpers.h"
#include "testportal.h"

#include <QWebEngineView>
#include <QtTest>

#include <memory>

// Fresh settings in which the client takes the test portal's self-signed certificate.
inline void resetPortalSettings()
{
    resetTestSettings();
    writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
}

// True once the window shows the portal page with its first load done (the loading layer gone);
// each of the two steps may take the whole time.
inline bool waitForPortal(MainWindow &w, int timeoutMs)
{
    return waitUntil([&w] { return w.portalWebView() != nullptr; }, timeoutMs) &&
           waitUntil([&w] { return !w.findChild<QProgressIndicator *>(); }, timeoutMs);
}

// The base of a portal test: settings as resetPortalSettings() leaves them, and a test portal.
class PortalTestCase : public QObject
{
protected:
    // Fresh settings and a new portal; false when the portal could not listen.
    bool setUpPortal(TestPortal::Mode mode = TestPortal::Mode::Https)
    {
        resetPortalSettings();
        portal = std::make_unique<TestPortal>(mode);
        return portal->start();
    }

    std::unique_ptr<TestPortal> portal;
};
