#include "passwordprotector.h"

#include <QStringList>

QString protectPassword(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    const passwordseal::Sealed sealed = passwordseal::seal(plain.toUtf8());
    // Storing nothing is better than storing the password in the clear.
    if (sealed.marker.isEmpty())
        return QString();
    return sealed.marker + QString::fromLatin1(sealed.bytes.toBase64());
}

QString unprotectPassword(const QString &stored)
{
    for (const QString &marker : passwordseal::markers()) {
        if (!stored.startsWith(marker))
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(
            stored.mid(marker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QByteArray opened;
        if (!decoded || decoded.decoded.isEmpty() ||
            !passwordseal::unseal(marker, decoded.decoded, opened))
            return QString();
        // The sized form: the QByteArray one stops at the first NUL.
        return QString::fromUtf8(opened.constData(), opened.size());
    }
    return stored;
}

bool isProtectedPassword(const QString &stored)
{
    for (const QString &marker : passwordseal::markers())
        if (stored.startsWith(marker))
            return true;
    return false;
}

QString prefetchMarkerFor(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    const QStringList markers = passwordseal::markers();
    for (const QString &marker : markers)
        if (stored.startsWith(marker))
            return marker;
    // Kept in the clear (put there by hand): the login seals it, with the key tried first.
    return markers.value(0);
}

void prefetchPasswordKeyFor(const QString &stored)
{
    const QString marker = prefetchMarkerFor(stored);
    if (!marker.isEmpty())
        passwordseal::prefetch(marker);
}
