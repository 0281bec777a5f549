#include "portalrequestinterceptor.h"

#include "downloadpolicy.h"

#include <QWebEngineProfile>

namespace {
// Enough for any page's navigations between two downloads; a page that makes more only loses the
// oldest notes, which makes their downloads count as asked for by nobody.
constexpr int kRememberedAddresses = 256;
constexpr int kRememberedPerAddress = 16;
} // namespace

PortalRequestInterceptor *PortalRequestInterceptor::of(QWebEngineProfile *profile)
{
    auto *found =
        profile->findChild<PortalRequestInterceptor *>(QString(), Qt::FindDirectChildrenOnly);
    if (!found) {
        found = new PortalRequestInterceptor(profile);
        profile->setUrlRequestInterceptor(found);
    }
    return found;
}

void PortalRequestInterceptor::lendAddress(QObject *owner, AddressSource source)
{
    m_owner = owner;
    m_source = std::move(source);
}

QUrl PortalRequestInterceptor::portal() const
{
    return m_owner && m_source ? m_source() : QUrl();
}

void PortalRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (const auto referer =
            downloadpolicy::refererFor(info.requestUrl(), info.initiator(), portal()))
        info.setHttpHeader("Referer", *referer);

    // Downloads start as navigations, of the page or of a frame, or come from a download link,
    // which the engine reports as a main-frame request.
    const auto type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
        return;
    const QUrl url = info.requestUrl();
    auto it = m_initiators.find(url);
    if (it == m_initiators.end()) {
        if (m_order.size() >= kRememberedAddresses)
            m_initiators.remove(m_order.takeFirst());
        it = m_initiators.insert(url, {});
        m_order << url;
    }
    // Distinct origins only; when that many differ, the foreign ones noted already taint it.
    if (!it->contains(info.initiator()) && it->size() < kRememberedPerAddress)
        it->append(info.initiator());
}

QList<QUrl> PortalRequestInterceptor::takeInitiators(const QUrl &url)
{
    m_order.removeOne(url);
    return m_initiators.take(url);
}
