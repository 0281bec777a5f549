#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class WebViewController;

// The object portal scripts reach as the global `webHelper`. Every call first compares the
// origin of the page that is shown with the portal's, so a page of another origin gets nothing
// done. Reboot and shutdown go to the host through `host`.
class WebHelper : public QObject
{
    Q_OBJECT

public:
    using Address = std::function<QUrl()>;
    using PortalTest = std::function<bool(const QUrl &)>;
    explicit WebHelper(WebViewController *host, QObject *parent = nullptr)
        : QObject(parent), m_host(host)
    {
    }
    // Where the shown page is now, and whether an address is of the portal's origins.
    void setAddresses(Address page, PortalTest portal)
    {
        m_page = std::move(page);
        m_portal = std::move(portal);
    }
    bool callerIsPortal() const;

signals:
    void onFormSubmit();

public slots:
    void formSubmit();
    void doReboot();
    void doShutdown();

private:
    bool allowed() const;
    WebViewController *m_host;
    Address m_page;
    PortalTest m_portal;
};
