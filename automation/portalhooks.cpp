#include "portalhooks.h"

#include "featuretoken.h"
#include "jsescape.h"
#include "pageorigin.h"
#include "repaintplan.h"
#include "webviewcontroller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

namespace {
// During a navigation the document may have no element yet.
const QString kMarkupRead =
    QStringLiteral("(function(){var d=document.documentElement; return d ? d.outerHTML : '';})()");
const QString kLengthRead = QStringLiteral(
    "(function(){var d=document.documentElement; return d ? d.outerHTML.length : 0;})()");
// All three oVirt fields in one answer: one wait, and no answer means nothing was read. A page
// without the login form answers null.
const QString kOvirtCredentialsRead = QStringLiteral(
    "(function(){"
    "if(!document.getElementById('LoginPopupView_userName')&&"
    "!document.getElementById('LoginFormView_userName'))return null;"
    "function v(id){var e=document.getElementById(id); return e && e.value ? String(e.value) : "
    "'';}"
    "function s(id){var e=document.getElementById(id); return e && e.selectedIndex>=0 ? "
    "String(e.options[e.selectedIndex].text) : '';}"
    "return [v('LoginPopupView_userName')||v('LoginFormView_userName'),"
    "v('LoginPopupView_password')||v('LoginFormView_password'),"
    "s('LoginPopupView_domain')||s('LoginFormView_profile')];})()");
// Which of this program's scripts the document ran last.
const QString kMarkName = QStringLiteral("__skyloftScriptMark");
} // namespace

PortalHooks::PortalHooks(ScriptRunner &runner, FeatureTokenWatcher &watcher,
                         WebViewController &host, HookState state, HookFiles files, QObject *parent)
    : QObject(parent), m_runner(runner), m_watcher(watcher), m_host(host), m_state(state),
      m_files(std::move(files))
{
    if (m_files.injectScriptFile.isEmpty())
        m_files.injectScriptFile =
            QCoreApplication::applicationDirPath() + QStringLiteral("/resource/inject.js");
    m_shieldTimer.setSingleShot(true);
    connect(&m_runner, &ScriptRunner::idle, this, [this] {
        if (!m_hasPendingRepaint)
            return;
        const QRect area = m_pendingRepaint;
        m_pendingRepaint = QRect();
        m_hasPendingRepaint = false;
        QTimer::singleShot(0, this, [this, area] { repaint(area); });
    });
}

void PortalHooks::repaint(const QRect &area)
{
    if (!m_runner.page())
        return;
    if (m_runner.isWaiting()) {
        // Another read waits for the page; check this area once it is done.
        m_pendingRepaint = m_pendingRepaint.united(area);
        m_hasPendingRepaint = true;
        return;
    }
    const ScriptRunner::Result length = m_runner.wait(kLengthRead);
    if (!length.answered) {
        // A dead renderer is not a busy page: its recovery is the crash hook's.
        if (isOvirt() && m_runner.rendererAlive())
            QTimer::singleShot(0, this, &PortalHooks::noResponse);
        return;
    }
    RepaintInput in;
    in.length = length.value.toInt();
    in.lastLength = m_lastPageContentSize;
    in.area = area;
    in.typeName = m_state.session.conEntityTypeName;
    in.desktopOnTop = QFileInfo::exists(m_files.desktopOnTopMarkFile);
    in.displayMode = m_host.displayMode();
    in.shielded = m_shielded;
    const RepaintPlan plan = planRepaintCheck(in);
    if (plan.unchanged)
        return;
    m_lastPageContentSize = in.length;
    if (plan.hidePluginArea)
        m_runner.run(QStringLiteral("document.getElementById('pluginArea').style.display='none';"));
    if (plan.report) {
        m_shielded = true;
        m_host.reportToHost(QStringLiteral("show_webview"), QString());
    }
    if (plan.arm)
        m_watcher.startWatch();
}

void PortalHooks::raiseShield()
{
    m_shielded = true;
    m_shieldTimer.stop();
}

void PortalHooks::endShield()
{
    qDebug() << "MainWindow:;doSetShieldWebContentcheckingFlag ...";
    m_shieldTimer.stop();
    m_shielded = false;
    QTimer::singleShot(0, this, &PortalHooks::freshCheck);
}

void PortalHooks::freshCheck()
{
    m_lastPageContentSize = 0;
    repaint(QRect(0, 0, 0, 0));
}

void PortalHooks::loadFinished(bool ok)
{
    // A loaded document is checked afresh, even as long as the last one: a page loaded again has
    // the same length, and its watcher would never be armed nor its plug-in area hidden. Not when
    // the load starts: until the new document is there, the old one answers the reads.
    m_lastPageContentSize = 0;
    // Not before: a renderer that is still starting would look like a page that stopped
    // answering. Nor on a failed load: the load a crash cut short ends so, before the new
    // renderer is up.
    if (ok) {
        m_runner.rendererBack();
        m_recovering = false;
    }
    if (!ok || m_state.session.conEntityTypeName != QLatin1String("velbay") ||
        !QFileInfo::exists(m_files.oemMarkFile))
        return;
    qDebug() << "MainWindow::doLoadFinished evaluateJavaScript";
    m_runner.run(QStringLiteral(
        "if(window.reboot_box!=undefined && "
        "window.reboot_box_old==undefined){window.reboot_box_old=window.reboot_box;window."
        "reboot_box=function(){webHelper.doReboot();window.reboot_box_old();}}"));
    m_runner.run(QStringLiteral(
        "if(window.shutdown_box!=undefined && "
        "window.shutdown_box_old==undefined){window.shutdown_box_old=window.shutdown_box;window."
        "shutdown_box=function(){webHelper.doShutdown();window.shutdown_box_old();}}"));
}

void PortalHooks::documentComing()
{
    ScriptPage *page = m_runner.page();
    if (!page)
        return;
    if (!isOvirt()) {
        page->setDocumentScript(QString());
        return;
    }
    QString inject;
    QFile file(m_files.injectScriptFile);
    const bool found = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (found) {
        inject = QTextStream(&file).readAll();
        file.close();
    }
    QSettings storage(FeatureTokenWatcher::storageFilePath(), QSettings::IniFormat);
    const QString host = portalHostOf(m_state.session.serverAddress);
    const QString value = storage.value(autoConnectKey(host)).toString();
    qDebug().noquote() << "doWindowJavascriptObjectCleared.autoConnectValue from conf = " + value;
    // Each part on its own: a failing inject.js must not keep the choice out of the page.
    QString source;
    if (found)
        source += QStringLiteral("try{(0,eval)(%1);}catch(e){}").arg(jsStringLiteral(inject));
    source += QStringLiteral("try{localStorage.autoConnect='%1';}catch(e){}").arg(jsEscape(value));
    page->setDocumentScript(QStringLiteral("(function(){%1%2})();")
                                .arg(portalOriginTest(m_state.portalOrigins), source));
    if (!found && m_errorBox) {
        // Not inside the engine's navigation: the box runs an event loop of its own.
        ErrorBox box = m_errorBox;
        QTimer::singleShot(0, this, [box] {
            box(QStringLiteral("ERROR"), QStringLiteral("Cannot find resource/inject.js!"));
        });
    }
}

void PortalHooks::documentReady()
{
    if (!isOvirt())
        return;
    m_runner.run(QStringLiteral("localStorage.autoConnect"), [](const QVariant &value) {
        qDebug().noquote() << "doWindowJavascriptObjectCleared.autoConnect=" + value.toString();
    });
}

void PortalHooks::noResponse()
{
    ScriptPage *page = m_runner.page();
    if (!page)
        return;
    const ScriptRunner::Result read = m_runner.wait(kOvirtCredentialsRead);
    const QVariantList values = read.value.toList();
    if (read.answered && values.size() == 3 &&
        (!values[0].toString().isEmpty() || !values[1].toString().isEmpty())) {
        qDebug() << "PortalHooks: the oVirt page's credentials are taken over";
        m_host.updateOvirtCredentials(values[0].toString(), values[1].toString(),
                                      values[2].toString(), true);
    } else if (read.answered && values.size() == 3) {
        // Nothing typed yet (a form just loaded again): its blanks would be filled in and posted.
        qDebug() << "PortalHooks: the oVirt form is empty; its credentials are kept";
    } else if (read.answered) {
        // A page past its login form would hand over nothing but blanks in place of what the
        // host gave.
        qDebug() << "PortalHooks: the oVirt page has no login form; its credentials are kept";
    } else {
        qDebug() << "PortalHooks: the oVirt page gave no answer; its credentials are kept";
    }
    if (m_runner.page())
        m_runner.page()->reload();
}

void PortalHooks::formSubmitted()
{
    // The RD Web Access form is on its way; nothing here may hold it up.
    qDebug() << "PortalHooks: RD Web Access form submitted";
}

void PortalHooks::rendererGone(bool crashed)
{
    m_runner.rendererGone();
    if (!crashed || m_recovering || !m_runner.page())
        return;
    // Once: a page that kills its renderer at every load is not loaded for ever.
    m_recovering = true;
    qDebug() << "PortalHooks: renderer gone, loading the page again";
    m_runner.page()->reload();
}

bool PortalHooks::pageIsPortal() const
{
    return m_runner.page() && m_state.portalOrigins.contains(m_runner.page()->url());
}

QString PortalHooks::pageSource()
{
    return m_runner.wait(kMarkupRead).value.toString();
}

QVariant PortalHooks::evaluateJavaScript(QString script)
{
    if (!pageIsPortal()) {
        qDebug() << "PortalHooks: page outside the portal's origin left alone";
        return QVariant();
    }
    // The document that runs this is stamped, so that a press sent after it lands only there.
    ++m_scriptMark;
    const QString stamped = QStringLiteral("window[%1]=%2;")
                                .arg(jsStringLiteral(kMarkName), QString::number(m_scriptMark));
    return m_runner.wait(portalGuardedScript(m_state.portalOrigins, stamped, script)).value;
}

void PortalHooks::clickElement(QString name)
{
    if (!pageIsPortal()) {
        qDebug() << "PortalHooks: page outside the portal's origin left alone";
        return;
    }
    const QString finder =
        name == QLatin1String("btn-lg")
            ? QStringLiteral("document.getElementsByClassName(%1)[0]").arg(jsStringLiteral(name))
            : QStringLiteral("document.getElementById(%1)").arg(jsStringLiteral(name));
    // A page replaced since the fill (a reload on its way while it was sent) has empty fields:
    // pressing there would post them. The watcher finds the new page's form and fills it first.
    m_runner.run(portalGuardedScript(
        m_state.portalOrigins, QString(),
        QStringLiteral("(function(){if(window[%1]!==%2)return; var e=%3; if(e) e.click();})();")
            .arg(jsStringLiteral(kMarkName), QString::number(m_scriptMark), finder)));
}

bool PortalHooks::isRememberMe()
{
    return m_host.controlData().rememberMe;
}

LoginCredentials PortalHooks::loginCredentials()
{
    const ControlData d = m_host.controlData();
    return {d.conEntityTypeName, d.username, d.password, d.domain};
}

// A login page found: the shield period ends now rather than at its full length.
void PortalHooks::onTokenFound()
{
    if (m_shieldTimer.isActive()) {
        m_shieldTimer.stop();
        m_shieldTimer.start(0);
    }
}

QString PortalHooks::portalHost()
{
    return portalHostOf(m_state.session.serverAddress);
}
