/*
 * Compares and spells web origins, and builds scripts that check the origin inside the page
 * itself. The guard compares location.origin with the text from serialisedOrigin, so that text
 * must match the browser's spelling exactly: lower case, encoded host, no default port.
 */
#include "pageorigin.h"

#include "jsescape.h"

namespace {
int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme();
    // An unlisted scheme without a port gives -1, so two such addresses still compare equal here.
    const int fallback = scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? 443
                         : scheme == QLatin1String("http") || scheme == QLatin1String("ws") ? 80
                                                                                            : -1;
    return url.port(fallback);
}

bool hasOrigin(const QUrl &url)
{
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}
} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    if (!hasOrigin(a) || !hasOrigin(b))
        return false;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host(QUrl::FullyEncoded).compare(b.host(QUrl::FullyEncoded), Qt::CaseInsensitive) ==
               0 &&
           effectivePort(a) == effectivePort(b);
}

QString serialisedOrigin(const QUrl &url)
{
    if (!hasOrigin(url))
        return QString();
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host(QUrl::FullyEncoded).toLower());
    const int port = url.port();
    QUrl bare;
    bare.setScheme(origin.scheme());
    // For https, 443 is dropped and 8443 stays.
    if (port >= 0 && port != effectivePort(bare))
        origin.setPort(port);
    return origin.toString(QUrl::FullyEncoded);
}

QString originGuardedScript(const QUrl &origin, const QString &script)
{
    return originGuardedScript(origin, QString(), script);
}

// The three-argument arg() fills all places in one pass, so a %1 or %2 inside the script is left
// alone. An origin without a host becomes an empty literal, which location.origin never equals, so
// nothing runs.
QString originGuardedScript(const QUrl &origin, const QString &prelude, const QString &script)
{
    // Indirect eval keeps the script's own declarations global, as a plain run would.
    return QStringLiteral("(function(){if(location.origin!==%1)return undefined;%2"
                          "return (0,eval)(%3);})()")
        .arg(jsStringLiteral(serialisedOrigin(origin)), prelude, jsStringLiteral(script));
}
