#pragma once

#include <QString>

// The remembered password is never stored in the clear. Each protection scheme writes its own
// marker in front of the Base64 text; a value without a known marker is a plain password from an
// earlier version and reads unchanged. A marked value that cannot be opened reads as empty.
QString protectPassword(const QString &plain);
QString unprotectPassword(const QString &stored);
// True when the value carries the marker of a protection scheme.
bool isProtectedPassword(const QString &stored);
// The scheme whose key this stored value will need: the one that opens it, or for a value in the
// clear the one the next login seals it with first. Empty for no value.
QString prefetchMarkerFor(const QString &stored);
// Starts fetching that key, for unprotectPassword or protectPassword to use.
void prefetchPasswordKeyFor(const QString &stored);

// The sealing itself, implemented once per platform.
namespace passwordseal {
// Returns the marker and sealed bytes, or an empty marker when nothing could protect the value.
struct Sealed
{
    QString marker;
    QByteArray bytes;
};
Sealed seal(const QByteArray &plain);
bool unseal(const QString &marker, const QByteArray &sealed, QByteArray &opened);
QStringList markers();
// Starts in the background what unseal() for this marker would wait for; may do nothing.
void prefetch(const QString &marker);
} // namespace passwordseal
