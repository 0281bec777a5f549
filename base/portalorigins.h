#pragma once

#include <QList>
#include <QUrl>

// Where the portal is: the origin of the address this program loaded, the https origin of the
// same host that the server's own redirects of that load lead to, and the origins an
// administrator lists. Downloads, page fills and the page bridge ask this one record.
class PortalOrigins
{
public:
    // A new portal load: what was reached before goes.
    void open(const QUrl &loaded, const QList<QUrl> &listed = {});
    // A server redirect of the load this program started led here. Only the move of a plain
    // http address to https on the same host counts: the engine cannot always tell a server's
    // redirect from a script's navigation, and any other origin is the administrator's to list.
    void reached(const QUrl &url);

    bool isOpen() const { return !m_origins.isEmpty(); }
    // The exact address this program loaded.
    const QUrl &loaded() const { return m_loaded; }
    // Whether an address is that one, whatever its fragment.
    bool isLoaded(const QUrl &url) const
    {
        return url.adjusted(QUrl::RemoveFragment) == m_loaded.adjusted(QUrl::RemoveFragment);
    }
    bool contains(const QUrl &url) const;
    // As `location.origin` spells each.
    QStringList serialised() const;

private:
    QUrl m_loaded;
    QList<QUrl> m_origins;
};

// The administrator's list as the settings give it: addresses separated by blanks or commas;
// only http and https addresses with a host count, and an address names its origin only.
QList<QUrl> parsePortalOrigins(const QString &text);

// As originGuardedScript, for a document of any of the portal's origins.
QString portalGuardedScript(const PortalOrigins &origins, const QString &prelude,
                            const QString &script);
// The test alone, as a script's first statement: it returns from the enclosing function
// elsewhere.
QString portalOriginTest(const PortalOrigins &origins);
