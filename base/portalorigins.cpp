#include "portalorigins.h"

#include "jsescape.h"
#include "pageorigin.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
bool isWebOrigin(const QUrl &url)
{
    return (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}
} // namespace

void PortalOrigins::open(const QUrl &loaded, const QList<QUrl> &listed)
{
    m_loaded = loaded;
    m_origins.clear();
    if (!isWebOrigin(loaded))
        return;
    m_origins << loaded;
    for (const QUrl &url : listed)
        if (isWebOrigin(url) && !contains(url))
            m_origins << url;
}

void PortalOrigins::reached(const QUrl &url)
{
    const bool upgrade = m_loaded.scheme() == QLatin1String("http") &&
                         url.scheme() == QLatin1String("https") &&
                         url.host().compare(m_loaded.host(), Qt::CaseInsensitive) == 0;
    if (isOpen() && upgrade && !contains(url))
        m_origins << url;
}

bool PortalOrigins::contains(const QUrl &url) const
{
    for (const QUrl &origin : m_origins)
        if (sameOrigin(origin, url))
            return true;
    return false;
}

QStringList PortalOrigins::serialised() const
{
    QStringList out;
    for (const QUrl &origin : m_origins)
        out << serialisedOrigin(origin);
    return out;
}

QString portalOriginTest(const PortalOrigins &origins)
{
    QStringList literals;
    for (const QString &origin : origins.serialised())
        literals << jsStringLiteral(origin);
    return QStringLiteral("if([%1].indexOf(location.origin)<0)return undefined;")
        .arg(literals.join(QLatin1Char(',')));
}

QString portalGuardedScript(const PortalOrigins &origins, const QString &prelude,
                            const QString &script)
{
    // Indirect eval keeps the script's own declarations global, as a plain run would.
    return QStringLiteral("(function(){%1%2return (0,eval)(%3);})()")
        .arg(portalOriginTest(origins), prelude, jsStringLiteral(script));
}

QList<QUrl> parsePortalOrigins(const QString &text)
{
    QList<QUrl> out;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts)) {
        const QUrl url(word, QUrl::StrictMode);
        if (url.isValid() && isWebOrigin(url))
            out << url;
    }
    return out;
}
