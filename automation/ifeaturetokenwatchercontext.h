/*
 * Lets the watcher read, script and press the portal page without knowing the window class.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

struct LoginCredentials
{
    QString conEntityTypeName;
    QString username;
    QString password;
    QString domain;
};

// What the login-page watcher needs from the window that shows the portal.
class IFeatureTokenWatcherContext
{
public:
    virtual QString pageSource() = 0;
    virtual bool isRememberMe() = 0;
    // An invalid result means the page gave no answer, which callers must tell apart from an empty
    // string.
    virtual QVariant evaluateJavaScript(QString script) = 0;
    virtual void clickElement(QString name) = 0;
    virtual LoginCredentials loginCredentials() = 0;
    virtual void onTokenFound() = 0;
    virtual QString portalHost() = 0;

protected:
    // Protected, so a context cannot be deleted through this interface.
    ~IFeatureTokenWatcherContext() = default;
};

#define IFeatureTokenWatcherContext_iid "IFeatureTokenWatcherContext"
Q_DECLARE_INTERFACE(IFeatureTokenWatcherContext, IFeatureTokenWatcherContext_iid)
