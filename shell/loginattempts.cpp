#include "loginattempts.h"

#include "catrust.h"
#include "settings.h"

#include <QApplication>
#include <QDebug>
#include <QSslConfiguration>

QUrl identityCheckUrl(const QString &address)
{
    return QUrl(identityUrl(address), QUrl::TolerantMode);
}

QNetworkRequest identityCheckRequest()
{
    QNetworkRequest request;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    trustPrivateCa(tls);
    if (isFlagOn(readClientConfig(QStringLiteral("ignorecerterrors"))))
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    // Only the address asked may answer; Qt 6 would follow redirects unless told not to.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

LoginAttempts::LoginAttempts(QObject *parent) : QObject(parent)
{
    if (!isFlagOn(readClientConfig(QStringLiteral("autologin"))))
        return;
    const QString address = readClientConfig(QStringLiteral("serviceIP"));
    if (!address.isEmpty())
        m_startCheck =
            std::make_unique<IdentityCheck>(identityCheckUrl(address), identityCheckRequest);
}

LoginAttempts::~LoginAttempts()
{
    if (m_pending > 0)
        QApplication::restoreOverrideCursor();
}

bool LoginAttempts::begin(const QString &address, IdentityAnswer *early)
{
    const QUrl url = identityCheckUrl(address);
    // The check the window's start sent for this very login is taken over.
    IdentityCheck *check = m_startCheck && m_startCheck->url() == url
                               ? m_startCheck.release()
                               : new IdentityCheck(url, identityCheckRequest);
    m_startCheck.reset();
    check->setParent(this);
    m_latest = check;
    // Each press is an attempt of its own; the cursor shows work while any is pending.
    if (m_pending++ == 0)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    if (check->takeAnswer(early)) {
        check->deleteLater();
        return true;
    }
    connect(check, &IdentityCheck::answered, this, [this, check](const IdentityAnswer &answer) {
        // Released once handled: a window that logs in all day must not collect them.
        check->deleteLater();
        if (check != m_latest) {
            // A later press asked again and its answer decides; two passes would open the portal
            // twice, the second over the first one's page.
            qDebug() << "identity answer of an earlier attempt left aside: a later one decides";
            finish();
            return;
        }
        emit answered(answer);
    });
    return false;
}

void LoginAttempts::finish()
{
    if (m_pending > 0 && --m_pending == 0)
        QApplication::restoreOverrideCursor();
}
