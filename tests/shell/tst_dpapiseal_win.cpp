// The DPAPI sealing core on its own: a Windows program without Qt, so that it runs under wine
// where no Windows build of Qt is at hand. Exits non-zero when a case fails.
#include "dpapiseal_win.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

struct Plain
{
    const char *name;
    std::string bytes;
};

std::vector<Plain> plains()
{
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.push_back(char(i));
    std::string large;
    for (int i = 0; i < 65536; ++i)
        large.push_back(char('a' + i % 23));
    return {
        {"empty", std::string()},
        {"one byte", "x"},
        {"password", "correct horse battery staple"},
        {"utf-8", "p\xc3\xa4ss \xe5\xaf\x86\xe7\xa0\x81"},
        {"embedded zero", std::string("ab\0cd", 5)},
        {"every byte value", everyByte},
        {"64 KiB", large},
    };
}

void roundTrip(const Plain &p)
{
    const std::string name = std::string("round trip, ") + p.name;
    std::string sealed;
    check(dpapi::seal(p.bytes, sealed), name + ": seal");
    check(!sealed.empty(), name + ": sealed is empty");
    if (p.bytes.size() >= 4)
        check(sealed.find(p.bytes) == std::string::npos, name + ": plain bytes readable in sealed");
    std::string opened = "left over";
    check(dpapi::unseal(sealed, opened), name + ": unseal");
    check(opened == p.bytes, name + ": opened differs");

    // A fresh salt each time: equal passwords must not give equal stored values.
    std::string again;
    check(dpapi::seal(p.bytes, again) && again != sealed,
          name + ": sealing twice gave equal bytes");
}

void rejected(const std::string &name, const std::string &bytes)
{
    std::string opened = "left over";
    const bool ok = dpapi::unseal(bytes, opened);
    check(!ok, name + ": opened");
    check(opened.empty(), name + ": output not emptied");
}

// Wine's DPAPI keeps no master keys and derives no key from the salt, so it never reads those
// fields; Windows does, and fails on any change.
bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Altered bytes must never open to other bytes. On Windows they must not open at all; under wine
// a change in a field it ignores may still open to the same plain.
void altered(const std::string &name, const std::string &bytes, const std::string &plain,
             bool strict, int &ignored)
{
    std::string opened = "left over";
    if (!dpapi::unseal(bytes, opened)) {
        check(opened.empty(), name + ": output not emptied");
        return;
    }
    check(opened == plain, name + ": opened to other bytes");
    check(!strict, name + ": opened");
    ++ignored;
}

void tamper()
{
    const std::string plain = "correct horse battery staple";
    std::string sealed;
    if (!dpapi::seal(plain, sealed)) {
        check(false, "tamper: seal");
        return;
    }
    const bool strict = !underWine();
    // Every single byte of the blob: the header, the key reference, the description, the salt,
    // the cipher text and the signature.
    int ignored = 0;
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::string changed = sealed;
        changed[i] = char(changed[i] ^ 0x01);
        altered("tamper, byte " + std::to_string(i) + " flipped", changed, plain, strict, ignored);
    }
    // Whether Windows reads past the blob's end is not known here, so only the rule that holds
    // everywhere applies.
    altered("tamper, byte appended", sealed + '\0', plain, false, ignored);
    if (ignored)
        std::printf("%d of %zu altered blobs opened to the same plain (fields %s ignores)\n",
                    ignored, sealed.size() + 1, strict ? "Windows" : "wine");

    rejected("tamper, last byte dropped", sealed.substr(0, sealed.size() - 1));
    rejected("tamper, first half", sealed.substr(0, sealed.size() / 2));
    rejected("tamper, empty", std::string());
    rejected("tamper, zeros of the same length", std::string(sealed.size(), '\0'));
    rejected("tamper, the plain text itself", plain);
}

void wipe()
{
    std::string bytes = "secret";
    dpapi::wipe(bytes);
    check(bytes == std::string(6, '\0'), "wipe: bytes not zeroed");
}

} // namespace

int main()
{
    for (const Plain &p : plains())
        roundTrip(p);
    tamper();
    wipe();
    std::printf("%s: %d failure(s)\n", failures ? "FAIL" : "PASS", failures);
    return failures ? 1 : 0;
}
