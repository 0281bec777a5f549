/*
 * Wraps the data protection calls so that results land in std::string and the system's output
 * buffers are wiped and freed. Both directions borrow the input's memory through blobOf(), so the
 * input must outlive the call, and collect the output through takeBlob().
 */
#include "dpapiseal_win.h"

#include <windows.h>

#include <wincrypt.h>

namespace dpapi {

namespace {
// The API takes a mutable pointer but leaves the input alone.
DATA_BLOB blobOf(const std::string &bytes)
{
    return {DWORD(bytes.size()), reinterpret_cast<BYTE *>(const_cast<char *>(bytes.data()))};
}

std::string takeBlob(DATA_BLOB &blob)
{
    std::string bytes(reinterpret_cast<const char *>(blob.pbData), blob.cbData);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}
} // namespace

bool seal(const std::string &plain, std::string &sealed)
{
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{0, nullptr};
    // Fails rather than show a prompt; sealed then keeps its old content.
    if (!CryptProtectData(&in, L"Skyloft", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return false;
    sealed = takeBlob(out);
    return true;
}

bool unseal(const std::string &sealed, std::string &opened)
{
    // Done before the call, so a failure leaves no old content behind; sealed and opened must be
    // different strings.
    wipe(opened);
    opened.clear();
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return false;
    opened = takeBlob(out);
    return true;
}

void wipe(std::string &bytes)
{
    if (!bytes.empty())
        SecureZeroMemory(&bytes[0], bytes.size());
}

} // namespace dpapi
