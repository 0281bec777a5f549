#pragma once

#include "portalorigins.h"

#include "controldata.h"
#include "featuretokenwatcher.h"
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
    QString injectScriptFile;
};

// The window's state that the hooks read and change; the window owns all of it.
struct HookState
{
    const ControlData &session;         // the window's copy of the host's record
    const PortalOrigins &portalOrigins; // where the portal is
    bool &shieldWebContentChecking;
    int &lastPageContentSize;
    QTimer &shieldWebContentTimer;
};

// What happens to the portal page at the moments of its life: a load finished, a new document
// is about to be created, part of it was repainted, the content shield period ended, an oVirt page
// stopped answering, the renderer died. Talks to the page only through the script runner, and to
// a driving host only through `host`.
class PortalHooks : public QObject
{
    Q_OBJECT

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

    // For the watcher context: reads and presses only on pages of the portal's origin.
    QString pageSource();
    QVariant evaluate(const QString &script);
    void click(const QString &name);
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
    quint64 m_scriptMark = 0; // stamped by every evaluation, checked by the press after it
    QRect m_pendingRepaint;
    bool m_hasPendingRepaint = false;
    bool m_recovering = false; // reloaded after a renderer crash, not yet loaded again
};
