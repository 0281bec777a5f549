#include "catrust.h"

#include "settings.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

#include <memory>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    // d2i_X509 moves the pointer it is given, so it gets one of its own; bytes it cannot parse
    // give null.
    const auto *data = reinterpret_cast<const unsigned char *>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, der.size()));
}

} // namespace

QList<QSslCertificate> privateCaCertificates()
{
    const QString path = readClientConfig(QStringLiteral("cafile"));
    if (path.isEmpty())
        return {};
    const QList<QSslCertificate> cas =
        QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (cas.isEmpty())
        qDebug() << "cafile holds no PEM certificate:" << path;
    return cas;
}

void trustPrivateCa(QSslConfiguration &tls)
{
    // Without private CAs tls stays as it is, and the system's are still loaded on demand.
    const QList<QSslCertificate> cas = privateCaCertificates();
    if (cas.isEmpty())
        return;
    // Setting CAs stops the system's from being loaded on demand, so name them too.
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + cas);
}

namespace {

// True for a name under which anyone may register a domain ("com", "co.uk", ...). Qt's cookie
// jar refuses a cookie for such a name with its compiled-in public suffix list, the one public
// way to ask that list.
bool isPublicSuffix(const QString &domain)
{
    if (!domain.contains(QLatin1Char('.')))
        return true;
    QNetworkCookieJar jar;
    QNetworkCookie cookie(QByteArrayLiteral("a"), QByteArrayLiteral("b"));
    cookie.setDomain(QLatin1Char('.') + domain);
    return !jar.setCookiesFromUrl({cookie}, QUrl(QStringLiteral("https://x.") + domain + '/'));
}

// The key sizes and hashes the browser takes: RSA of at least 2048 bits, EC of at least 256,
// signatures with SHA-256 or better.
bool keyStrongEnough(X509 *certificate)
{
    EVP_PKEY *key = X509_get0_pubkey(certificate);
    if (!key)
        return false;
    switch (EVP_PKEY_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
        return EVP_PKEY_bits(key) >= 2048;
    case EVP_PKEY_EC:
        return EVP_PKEY_bits(key) >= 256;
    default:
        return false;
    }
}

bool signatureStrongEnough(X509 *certificate)
{
    int digest = NID_undef;
    if (X509_get_signature_info(certificate, &digest, nullptr, nullptr, nullptr) != 1)
        return false;
    return digest == NID_sha256 || digest == NID_sha384 || digest == NID_sha512;
}

enum class Rules
{
    PathOnly,
    Browser
};

// Qt checks a chain only against its global default CAs, so the private ones are checked here.
bool verify(const QList<QSslCertificate> &chain, const QString &hostName,
            const QList<QSslCertificate> &cas, Rules rules)
{
    if (chain.isEmpty() || cas.isEmpty() || (rules == Rules::Browser && hostName.isEmpty()))
        return false;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    if (!store || !untrusted || !context)
        return false;
    for (const QSslCertificate &ca : cas) {
        X509Ptr x = toX509(ca);
        if (x)
            X509_STORE_add_cert(store.get(), x.get());
    }
    X509Ptr leaf = toX509(chain.first());
    if (!leaf)
        return false;
    for (int i = 1; i < chain.size(); ++i) {
        if (X509 *x = toX509(chain.at(i)).release())
            if (!sk_X509_push(untrusted.get(), x))
                X509_free(x);
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1)
        return false;
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (rules == Rules::PathOnly)
        return X509_verify_cert(context.get()) == 1;
    const QByteArray host = hostName.toUtf8();
    bool named = false;
    if (QHostAddress(hostName).isNull()) {
        // Names only from the subject alternative names, a wildcard only as a whole first label,
        // and none at all where the rest of the name is a public suffix ("*.co.uk").
        unsigned int flags =
            X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS;
        const int dot = hostName.indexOf(QLatin1Char('.'));
        if (dot < 0 || isPublicSuffix(hostName.mid(dot + 1)))
            flags |= X509_CHECK_FLAG_NO_WILDCARDS;
        X509_VERIFY_PARAM_set_hostflags(param, flags);
        named = X509_VERIFY_PARAM_set1_host(param, host.constData(), host.size()) == 1;
    } else {
        named = X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) == 1;
    }
    if (!named || X509_verify_cert(context.get()) != 1)
        return false;
    // Every key of the path, and every signature but the root's own, which vouches for nothing.
    STACK_OF(X509) *path = X509_STORE_CTX_get0_chain(context.get());
    const int length = sk_X509_num(path);
    for (int i = 0; i < length; ++i) {
        X509 *x = sk_X509_value(path, i);
        if (!keyStrongEnough(x) || (i < length - 1 && !signatureStrongEnough(x)))
            return false;
    }
    return true;
}

} // namespace

bool chainVerifiesAgainst(const QList<QSslCertificate> &chain, const QString &hostName,
                          const QList<QSslCertificate> &cas)
{
    return verify(chain, hostName, cas, Rules::Browser);
}

bool privateChainAcceptable(const QList<QSslCertificate> &chain, const QString &hostName,
                            const QList<QSslCertificate> &cas)
{
    return !verify(chain, hostName, cas, Rules::PathOnly) ||
           verify(chain, hostName, cas, Rules::Browser);
}
