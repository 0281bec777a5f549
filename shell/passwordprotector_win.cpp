// Windows: the user-scoped data protection API. Only a Windows build compiles this file.
#include "passwordprotector.h"

#include "dpapiseal_win.h"

#include <QStringList>

namespace {
const QString kDpapiMarker = QStringLiteral("skyloft-dp1:");
}

namespace passwordseal {

QStringList markers()
{
    return {kDpapiMarker};
}

// DPAPI answers at once: nothing to start early.
void prefetch(const QString &) {}

Sealed seal(const QByteArray &plain)
{
    std::string bytes = plain.toStdString();
    std::string sealed;
    const bool ok = dpapi::seal(bytes, sealed);
    dpapi::wipe(bytes);
    if (!ok)
        return {};
    return {kDpapiMarker, QByteArray::fromStdString(sealed)};
}

bool unseal(const QString &, const QByteArray &sealed, QByteArray &opened)
{
    std::string bytes;
    if (!dpapi::unseal(sealed.toStdString(), bytes))
        return false;
    opened = QByteArray::fromStdString(bytes);
    dpapi::wipe(bytes);
    return true;
}

} // namespace passwordseal
