// Windows: the user-scoped data protection API. Only a Windows build compiles this file.
#include "passwordprotector.h"

#include <QStringList>

#include <wincrypt.h>
#include <windows.h>

namespace {
const QString kDpapiMarker = QStringLiteral("skyloft-dp1:");
}

namespace platform {

QStringList markers()
{
    return {kDpapiMarker};
}

// DPAPI answers at once: nothing to start early.
void prefetch(const QString &) {}

Sealed seal(const QByteArray &plain)
{
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.data()))};
    DATA_BLOB out{0, nullptr};
    if (!CryptProtectData(&in, L"Skyloft", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return {};
    Sealed sealed{kDpapiMarker,
                  QByteArray(reinterpret_cast<const char *>(out.pbData), int(out.cbData))};
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

bool open(const QString &, const QByteArray &sealed, QByteArray &opened)
{
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE *>(const_cast<char *>(sealed.data()))};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return false;
    opened = QByteArray(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

} // namespace platform
