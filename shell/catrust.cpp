/*
 * Collects the extra CA certificates named in the settings and puts CA lists to use in two ways.
 * One adds them to a TLS configuration, next to the system's; the other runs a separate OpenSSL
 * verification of a chain already received, against the list it is given. That second path carries
 * Qt's certificates over to OpenSSL as DER, and a failed set-up there counts as not verified.
 */
#include "catrust.h"

#include "settings.h"

#include <QDebug>
#include <QHostAddress>

#include <memory>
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

// Qt checks a chain only against its global default CAs, so the private ones are checked here.
bool chainVerifiesAgainst(const QList<QSslCertificate> &chain, const QString &hostName,
                          const QList<QSslCertificate> &cas)
{
    if (chain.isEmpty() || cas.isEmpty() || hostName.isEmpty())
        return false;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    // Frees the certificates along with the stack, which is why they are released into it below.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    if (!store || !untrusted || !context)
        return false;
    for (const QSslCertificate &ca : cas) {
        X509Ptr x = toX509(ca);
        // The store takes a reference of its own, so x may go at the end of the round.
        if (x)
            X509_STORE_add_cert(store.get(), x.get());
    }
    X509Ptr leaf = toX509(chain.first());
    if (!leaf)
        return false;
    // The rest of the chain only helps to build a path; being sent by the server earns it no
    // trust.
    for (int i = 1; i < chain.size(); ++i) {
        if (X509 *x = toX509(chain.at(i)).release())
            if (!sk_X509_push(untrusted.get(), x))
                X509_free(x);
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1)
        return false;
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const QByteArray host = hostName.toUtf8();
    const bool named = QHostAddress(hostName).isNull()
                           ? X509_VERIFY_PARAM_set1_host(param, host.constData(), host.size()) == 1
                           : X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) == 1;
    return named && X509_verify_cert(context.get()) == 1;
}
