// Unix: a random 256-bit key per user, kept in the desktop's Secret Service when one answers,
// otherwise in a 0600 key file beside the settings. The password is sealed with secretbox.
// glib names a struct member "signals", which Qt's keyword macro would rewrite: include it first.
#include <libsecret/secret.h>

#include "passwordprotector.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The markers are stored in front of the sealed text. If one changed, unprotectPassword would no
// longer know older values and would return them as if they were plain passwords.
const QString kSecretServiceMarker = QStringLiteral("skyloft-ss1:");
const QString kKeyFileMarker = QStringLiteral("skyloft-kf1:");
constexpr int kSecretServiceDeadlineMs = 1000;
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;

using Key = QByteArray;

const SecretSchema *keySchema()
{
    // The entry with the null name ends the attribute list. Lookup and store must pass the same
    // "purpose" value, or a stored key is not found again.
    static const SecretSchema schema = {
        "org.skyloft.PasswordKey",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

bool sodiumReady()
{
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Runs one Secret Service call on a worker so that a keyring which never answers (or waits for a
// prompt nobody sees) cannot hang the GUI. After the deadline the call is cancelled and abandoned.
template <typename Result> struct BoundedCall
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Result result{};
    GCancellable *cancellable = g_cancellable_new();
    // The deadline runs from the start of the call, not of the wait: a lookup prefetched 400 ms
    // ago leaves at most 600 ms of waiting.
    std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSecretServiceDeadlineMs);
    ~BoundedCall() { g_object_unref(cancellable); }
};

template <typename Result>
std::shared_ptr<BoundedCall<Result>> startBounded(Result (*call)(GCancellable *, void *), void *arg)
{
    auto shared = std::make_shared<BoundedCall<Result>>();
    // The thread holds its own shared_ptr, so the mutex, result and cancellable outlive a caller
    // that gave up. The raw arg gets no such protection; the call must own it.
    std::thread([shared, call, arg] {
        // Called without the lock: a waiter must take the mutex again to return after a timeout,
        // and would hang behind a stuck call.
        Result r = call(shared->cancellable, arg);
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = r;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    return shared;
}

template <typename Result>
bool waitBounded(const std::shared_ptr<BoundedCall<Result>> &shared, Result &out)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The predicate also covers a call that finished before the wait began; its result is taken
    // even when the deadline has passed.
    if (!shared->done.wait_until(lock, shared->deadline, [&] { return shared->finished; })) {
        g_cancellable_cancel(shared->cancellable);
        return false;
    }
    out = shared->result;
    return true;
}

template <typename Result>
bool runBounded(Result (*call)(GCancellable *, void *), void *arg, Result &out)
{
    return waitBounded(startBounded(call, arg), out);
}

// The worker owns its copies: after a timeout the caller's stack is gone.
struct LookupResult
{
    // Null with failed unset means the keyring answered and holds no such key.
    std::shared_ptr<QByteArray> text;
    bool failed = false;
};

LookupResult lookupCall(GCancellable *cancellable, void *)
{
    GError *error = nullptr;
    gchar *secret = secret_password_lookup_sync(keySchema(), cancellable, &error, "purpose",
                                                "password-key", nullptr);
    LookupResult result;
    if (error) {
        result.failed = true;
        g_error_free(error);
    }
    if (secret) {
        result.text = std::make_shared<QByteArray>(secret);
        secret_password_free(secret);
    }
    return result;
}

bool storeCall(GCancellable *cancellable, void *arg)
{
    // Takes over the array allocated by secretServiceKey, so it is freed here even when that
    // caller has timed out.
    std::unique_ptr<QByteArray> encoded(static_cast<QByteArray *>(arg));
    GError *error = nullptr;
    const gboolean ok = secret_password_store_sync(
        keySchema(), SECRET_COLLECTION_DEFAULT, "Skyloft password key", encoded->constData(),
        cancellable, &error, "purpose", "password-key", nullptr);
    if (error)
        g_error_free(error);
    return ok;
}

Key decodeKey(const QByteArray &base64)
{
    // fromBase64 skips invalid characters, so the length check is what rejects damaged text. An
    // empty Key means "no key" to the callers.
    const Key key = QByteArray::fromBase64(base64);
    return key.size() == int(kKeySize) ? key : Key();
}

Key randomKey()
{
    unsigned char buffer[kKeySize];
    randombytes_buf(buffer, kKeySize);
    const Key key(reinterpret_cast<const char *>(buffer), int(kKeySize));
    // sodium_memzero is used because a plain memset of a buffer no longer read may be optimised
    // away.
    sodium_memzero(buffer, kKeySize);
    return key;
}

// A lookup started early, for the first read of the key to take over. Used once: a later read
// asks the keyring anew.
std::mutex prefetchMutex;
std::shared_ptr<BoundedCall<LookupResult>> prefetchedLookup;

Key secretServiceKey(bool create)
{
    std::shared_ptr<BoundedCall<LookupResult>> lookup;
    {
        std::lock_guard<std::mutex> lock(prefetchMutex);
        // The swap empties the shared slot, which makes the prefetched lookup single-use, and lets
        // the wait below happen outside the lock.
        lookup.swap(prefetchedLookup);
    }
    if (!lookup)
        lookup = startBounded<LookupResult>(lookupCall, nullptr);
    LookupResult found;
    if (!waitBounded(lookup, found))
        return Key();
    // A stored text of the wrong size gives an empty key and is not replaced, even with create
    // set.
    if (found.text)
        return decodeKey(*found.text);
    // A lookup that failed says nothing about whether a key exists: storing a fresh one would
    // replace the key every sealed password depends on.
    if (!create || found.failed)
        return Key();
    const Key key = randomKey();
    bool stored = false;
    // Base64 because the keyring call takes NUL-terminated text and a random key may contain NUL
    // bytes. storeCall frees the array.
    auto *arg = new QByteArray(key.toBase64());
    // The key is handed out only after the keyring confirmed it; otherwise a password could be
    // sealed with a key that was not kept. Lookup and store each have their own deadline, so this
    // can take about two seconds.
    if (!runBounded<bool>(storeCall, arg, stored) || !stored)
        return Key();
    return key;
}

QString keyFilePath()
{
    return clientConfigDir() + QStringLiteral("/ClientConfig.key");
}

Key readKeyFile(int fd)
{
    // The checks use the open descriptor rather than the path, so the file examined is the one
    // read.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return Key();
    // Access for group and others is taken away: mode 0644 has 044 left under the mask and becomes
    // 0600.
    if (st.st_mode & 077)
        fchmod(fd, 0600);
    // One byte more than a key, so that a file that is too long shows: 33 bytes read instead of 32
    // is refused.
    char buffer[kKeySize + 1];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n != ssize_t(kKeySize))
        return Key();
    const Key key(buffer, int(kKeySize));
    sodium_memzero(buffer, sizeof buffer);
    return key;
}

Key keyFileKey(bool create)
{
    const QByteArray path = QFile::encodeName(keyFilePath());
    int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        const Key key = readKeyFile(fd);
        ::close(fd);
        return key;
    }
    // Only a file that does not exist may be created. Any other error, such as denied access, can
    // mean that a key is there.
    if (!create || errno != ENOENT)
        return Key();
    QDir().mkpath(clientConfigDir());
    // With O_EXCL, a file created by another process in the meantime makes this fail instead of
    // being overwritten.
    fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Key();
    unsigned char buffer[kKeySize];
    randombytes_buf(buffer, kKeySize);
    const bool ok = ::write(fd, buffer, kKeySize) == ssize_t(kKeySize);
    ::close(fd);
    const Key key(reinterpret_cast<const char *>(buffer), int(kKeySize));
    sodium_memzero(buffer, kKeySize);
    // A short file left behind would be refused by readKeyFile on each later read and would also
    // block creating a new one.
    if (!ok) {
        ::unlink(path.constData());
        return Key();
    }
    return key;
}

QByteArray sealWith(const Key &key, const QByteArray &plain)
{
    // Layout: nonce (24 bytes), authentication tag (16), then the ciphertext, as long as the plain
    // text. A 10-byte password gives 50 bytes.
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                   '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // A fresh nonce for each sealing: secretbox must not use one twice with the same key. It is
    // not secret and travels with the result.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          size_t(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return out;
}

bool unsealWith(const Key &key, const QByteArray &sealed, QByteArray &opened)
{
    const int header = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // This also catches the empty key of a failed lookup, and keeps the size computed below from
    // going negative.
    if (key.size() != int(kKeySize) || sealed.size() < header)
        return false;
    QByteArray plain(sealed.size() - header, '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // Opening fails on a wrong key or altered bytes; opened is then left untouched.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return false;
    opened = plain;
    return true;
}

} // namespace

namespace passwordseal {

QStringList markers()
{
    // The order matters: prefetchMarkerFor takes the first entry as the scheme that seal() tries
    // first.
    return {kSecretServiceMarker, kKeyFileMarker};
}

void prefetch(const QString &marker)
{
    // The key file is read in a moment; only the keyring is worth starting early.
    if (marker != kSecretServiceMarker)
        return;
    std::lock_guard<std::mutex> lock(prefetchMutex);
    // A lookup already waiting to be used is kept, so repeated calls start no further threads.
    if (!prefetchedLookup)
        prefetchedLookup = startBounded<LookupResult>(lookupCall, nullptr);
}

Sealed seal(const QByteArray &plain)
{
    if (!sodiumReady())
        return {};
    // The key file is the fallback when the keyring gives no key; the marker returned records
    // which of the two was used.
    Key key = secretServiceKey(true);
    if (!key.isEmpty())
        return {kSecretServiceMarker, sealWith(key, plain)};
    key = keyFileKey(true);
    if (!key.isEmpty())
        return {kKeyFileMarker, sealWith(key, plain)};
    return {};
}

bool unseal(const QString &marker, const QByteArray &sealed, QByteArray &opened)
{
    if (!sodiumReady())
        return false;
    // No key is created here, since a new one could not open a value sealed earlier. A missing key
    // comes back empty and unsealWith refuses it.
    const Key key = marker == kSecretServiceMarker ? secretServiceKey(false) : keyFileKey(false);
    return unsealWith(key, sealed, opened);
}

} // namespace passwordseal
