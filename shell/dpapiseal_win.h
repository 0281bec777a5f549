#pragma once

#include <string>

// The user-scoped data protection API, without Qt, so that it builds and runs on its own.
// Bytes travel in std::string.
namespace dpapi {
// Seals bytes so that only the same Windows user can open them. False when the system refuses.
bool seal(const std::string &plain, std::string &sealed);
// False for anything this user did not seal, altered bytes included; opened is then empty.
bool unseal(const std::string &sealed, std::string &opened);
// Overwrites the bytes in a way the compiler does not drop.
void wipe(std::string &bytes);
} // namespace dpapi
