#pragma once

#include "portalorigins.h"

#include "controldata.h"
#include "featuretokenwatcher.h"
#include "ifeaturetokenwatchercontext.h"
#include "scriptrunner.h"

#include <QObject>
#include <QRect>
#include <QTimer>
#include <QUrl>

#include <functional>

class WebViewController;

// Files the hooks look for on the terminal.
struct HookFiles
{
    QString oemMarkFile;
    QString desktopOnTopMarkFile;
    QString injectScriptFile; // empty: "resource/inject.js" beside the executable
};

// What the hooks read of the window's state; the window owns it.
struct HookState
{
    const ControlData &session;         // the window's copy of the host's record
    const PortalOrigins &portalOrigins; // where the portal is
};

// What happens to the portal page at the moments of its life: a load finished, a new document
// is about to be created, part of it was repainted, the content shield period ended, an oVirt page
// stopped answering, the renderer died. Talks to the page only through the script runner, and to
// a driving host only through `host`. Also the login watcher's context: the watcher reads and fills
// the same page through the same runner, and its finds end the same content shield period.
class PortalHooks : public QObject, public IFeatureTokenWatcherContext
{
    Q_OBJECT
    Q_INTERFACES(IFeatureTokenWatcherContext)

public:
    using ErrorBox = std::function<void(const QString &title, const QString &text)>;

    PortalHooks(ScriptRunner &runner, FeatureTokenWatcher &watcher, WebViewController &host,
                HookState state, HookFiles files, QObject *parent = nullptr);
    void setErrorBox(ErrorBox box) { m_errorBox = std::move(box); }

    void repaint(const QRect &area);
    void endShield();
    void freshCheck();
    // Also where a reloaded page's new renderer counts as up.
    void loadFinished(bool ok);
    // Before a new document of the page: its creation script carries inject.js and the
    // remembered oVirt choice, so both are in place before the page's own scripts.
    void documentComing();
    // The document's bridge is up.
    void documentReady();
    void noResponse();
    void formSubmitted();
    void rendererGone(bool crashed);

    // The content shield period of a host-driven load: raised when the host asks for the portal,
    // timed from the load, ended by the timer's timeout (`endShield`) or early by a login page
    // found.
    void raiseShield();
    void startShieldTimer(int intervalMs) { m_shieldTimer.start(intervalMs); }
    QTimer &shieldTimer() { return m_shieldTimer; }
    bool isShielded() const { return m_shielded; }
    int lastPageContentSize() const { return m_lastPageContentSize; }

    // The watcher's context. Reads the page anywhere, runs scripts and presses only on pages of
    // the portal's origin; the credentials are the host bridge's record, the host the window's
    // copy.
    QString pageSource() override;
    bool isRememberMe() override;
    QVariant evaluateJavaScript(QString script) override;
    void clickElement(QString name) override;
    LoginCredentials loginCredentials() override;
    void onTokenFound() override;
    QString portalHost() override;
    bool pageIsPortal() const;

private:
    bool isOvirt() const
    {
        return m_state.session.conEntityTypeName.contains(QLatin1String("ovirt"));
    }

    ScriptRunner &m_runner;
    FeatureTokenWatcher &m_watcher;
    WebViewController &m_host;
    HookState m_state;
    HookFiles m_files;
    ErrorBox m_errorBox;
    bool m_shielded = false;       // while raised, "show_webview" is not sent
    int m_lastPageContentSize = 0; // markup length the last repaint check saw
    // One shot: a timer nobody receives must not keep firing.
    QTimer m_shieldTimer;
    quint64 m_scriptMark = 0; // stamped by every evaluation, checked by the press after it
    QRect m_pendingRepaint;
    bool m_hasPendingRepaint = false;
    bool m_recovering = false; // reloaded after a renderer crash, not yet loaded again
};
