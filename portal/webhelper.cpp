#include "webhelper.h"

#include "pageorigin.h"
#include "webviewcontroller.h"

#include <QDebug>

bool WebHelper::callerIsPortal() const
{
    return m_page && m_portal && m_portal(m_page());
}

bool WebHelper::allowed() const
{
    if (!callerIsPortal()) {
        qDebug() << "WebHelper: call from a page outside the portal's origin ignored";
        return false;
    }
    return true;
}

void WebHelper::formSubmit()
{
    if (allowed())
        emit onFormSubmit();
}

void WebHelper::doReboot()
{
    if (!allowed())
        return;
    qDebug() << "WebHelper::doReboot";
    m_host->reportToHost(QStringLiteral("reboot"), QString());
}

void WebHelper::doShutdown()
{
    if (!allowed())
        return;
    qDebug() << "WebHelper::doShutdown";
    m_host->reportToHost(QStringLiteral("shutdown"), QString());
}
