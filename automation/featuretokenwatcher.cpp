/*
 * Polls the portal page's markup for a login form and, when a rule fits, schedules a single fill
 * and press. `setContext` names the window to work on, and `startWatch` then arms a short run of
 * checks; each check may schedule `doOperation`, which sends the rule's scripts and the click
 * through the context. For oVirt the same checks also store changes of the page's `autoConnect`
 * value. Context calls may run the event loop, so two flags keep a check from starting inside
 * another check or a fill.
 */
#include "featuretokenwatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

namespace {
// Lowers a busy flag on scope exit, whichever way the method is left; a flag left up would stop
// all later checks.
struct Done
{
    bool &flag;
    ~Done() { flag = false; }
};
} // namespace

FeatureTokenWatcher::FeatureTokenWatcher(QObject *parent) : QObject(parent)
{
    watchTimer.setInterval(kWatchIntervalMs);
    operationTimer.setInterval(kOperationDelayMs);
    operationTimer.setSingleShot(true);
    connect(&watchTimer, SIGNAL(timeout()), this, SLOT(doWatchToken()));
    connect(&operationTimer, SIGNAL(timeout()), this, SLOT(doOperation()));
    tokenTable = buildTokenTable();
}

QString FeatureTokenWatcher::storageFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/webparams.storage.conf");
}

// Stopping both timers keeps a fill scheduled for the former context from reaching the new one, so
// `startWatch` must be called again. The type name that selects the rules is read here once, so
// the context must know its session by now. The context is not owned.
void FeatureTokenWatcher::setContext(IFeatureTokenWatcherContext *ctx)
{
    context = ctx;
    loginInfo = ctx ? ctx->loginCredentials() : LoginCredentials();
    watchTimer.stop();
    operationTimer.stop();
}

void FeatureTokenWatcher::startWatch()
{
    if (!context)
        return;
    // Four checks at 250 ms make about one second of watching. Arming again while the timer runs
    // does not renew the count.
    if (!watchTimer.isActive()) {
        watchTimer.start();
        watchCount = kTicksPerArming;
    }
    if (operationTimer.isActive()) {
        // With 800 ms gone, 2200 are left and the full 1000 ms delay applies; with 2500 gone only
        // 500 remain; past 3000 the fill is due at once.
        const qint64 left = kLatestOperationMs - scheduledFor.elapsed();
        operationTimer.stop();
        operationTimer.start(int(qBound(qint64(0), left, qint64(kOperationDelayMs))));
    }
    if (context->loginCredentials().conEntityTypeName.contains(QLatin1String("ovirt"))) {
        context->evaluateJavaScript(QStringLiteral(
            "var labels=document.getElementsByTagName('label'); if(labels.length==3){ for(var i=0; "
            "i<labels.length; i++){ labels[i].style.fontWeight='300';} }"));
        context->evaluateJavaScript(QStringLiteral(
            "var buttons=document.getElementsByTagName('button'); for(var i=0; i<buttons.length; "
            "i++){if(buttons[i].id.startsWith('confirmation')){buttons[i].style.float='center';}"
            "}"));
    }
}

void FeatureTokenWatcher::doWatchToken()
{
    qDebug() << "FeatureTokenWatcher::doWatchToken ...";
    // Returning here leaves `watchCount` as it is, so checks skipped while a fill is due are not
    // used up.
    if (operationTimer.isActive() || !context || ticking || operating)
        return;
    ticking = true;
    Done done{ticking};
    const QString markup = context->pageSource();
    const QList<FeatureToken> rules = tokenTable.value(loginInfo.conEntityTypeName);
    const int found = recognise(rules, markup);
    if (found >= 0) {
        const FeatureToken &token = rules[found];
        qDebug().noquote() << "=== tokenElement " + token.tokenElement +
                                  ", oldClickElement=" + oldClickElement;
        // `oldClickElement` keeps a form from being scheduled twice; `doOperation` clears it,
        // after which the same element can be found again.
        if (oldClickElement != token.tokenElement) {
            oldClickElement = token.tokenElement;
            currentToken = token;
            // Started before the host is told: if a receiver of `onTokenFound` replaces the
            // context, `setContext` can still cancel this fill.
            operationTimer.start(kOperationDelayMs);
            scheduledFor.start();
            if (token.notifyHost)
                context->onTokenFound();
        }
    }
    // The context may have been replaced by onTokenFound's receivers.
    if (context && context->loginCredentials().conEntityTypeName.contains(QLatin1String("ovirt"))) {
        // An unset item answers as the empty string, so no value at all means no answer (a busy
        // page, another origin), and that must not overwrite the kept choice.
        const QVariant answer = context->evaluateJavaScript(
            QStringLiteral("(function(){var v=localStorage.autoConnect; "
                           "return v==null ? '' : String(v);})()"));
        const QString value = answer.toString();
        qDebug().noquote() << "newOvirtAutoConnectValue=" + value;
        if (!answer.isValid()) {
            qDebug() << "FeatureTokenWatcher: no autoConnect answer; the kept value stays";
        } else if (!hasOvirtAutoConnect) {
            // The first answer only sets the baseline; the file is written when a later answer
            // differs from it.
            ovirtAutoConnect = value;
            hasOvirtAutoConnect = true;
        } else if (value != ovirtAutoConnect) {
            QSettings storage(storageFilePath(), QSettings::IniFormat);
            storage.setValue(autoConnectKey(context->portalHost()), value);
            storage.sync();
            ovirtAutoConnect = value;
        }
    }
    if (--watchCount <= 0)
        watchTimer.stop();
    qDebug() << "FeatureTokenWatcher::doWatchToken !!!";
}

// Asks the context for the credentials at the moment of use, not the copy taken in `setContext`.
// Needs a context.
QString FeatureTokenWatcher::substituted(const QString &script)
{
    const LoginCredentials c = context->loginCredentials();
    return substituteCredentials(script, c.username, c.password, c.domain);
}

// Order matters: handlers are prepared, then the fields are filled, then the button is pressed.
// Without remembered credentials the plain script takes the fill's place, and only rules that
// allow it still press.
void FeatureTokenWatcher::doOperation()
{
    qDebug() << "FeatureTokenWatcher doOperation";
    if (!context)
        return;
    // Nothing else is read from the page between the fill and its press.
    operating = true;
    Done done{operating};
    context->evaluateJavaScript(substituted(currentToken.prepareScript));
    if (context->isRememberMe())
        context->evaluateJavaScript(substituted(currentToken.fillScript));
    else
        context->evaluateJavaScript(substituted(currentToken.plainScript));
    if (!currentToken.clickOnlyIfRemembered || context->isRememberMe())
        context->clickElement(currentToken.tokenElement);
    oldClickElement.clear();
}
