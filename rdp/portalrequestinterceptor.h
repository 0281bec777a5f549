#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

class QWebEngineProfile;

// Sees every request of the portal's profile: keeps the portal's address out of the Referer of
// other origins, and notes who asked for what, since a download item does not tell which document
// started it. One per profile, as the profile takes one only; the page showing the portal lends
// it the portal's address.
class PortalRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using AddressSource = std::function<QUrl()>;

    // The profile's interceptor, made and installed on first use; it lives as long as the profile.
    static PortalRequestInterceptor *of(QWebEngineProfile *profile);

    // The portal's address comes from `source` while `owner` lives, or until another owner lends
    // one.
    void lendAddress(QObject *owner, AddressSource source);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // The distinct origins seen asking for this address since it was last taken; forgotten once
    // taken.
    QList<QUrl> takeInitiators(const QUrl &url);

private:
    explicit PortalRequestInterceptor(QObject *parent) : QWebEngineUrlRequestInterceptor(parent) {}
    QUrl portal() const;

    QPointer<QObject> m_owner;
    AddressSource m_source;
    QHash<QUrl, QList<QUrl>> m_initiators;
    QList<QUrl> m_order; // oldest first, to bound the table
};
