#include "clienttrust.h"

#include "privatefile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace rdp {

namespace {

struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

const QString kCertDirVariable = QStringLiteral("SSL_CERT_DIR");

QByteArray toPem(X509 *certificate)
{
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1)
        return QByteArray();
    char *data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return QByteArray(data, int(size));
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

QList<HashedCertificate> hashedCertificates(const QString &cafile)
{
    QFile file(cafile);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "rdp client not given cafile: cannot read" << cafile;
        return {};
    }
    const QByteArray text = file.readAll();
    BioPtr in(BIO_new_mem_buf(text.constData(), int(text.size())));
    QList<HashedCertificate> found;
    QList<QByteArray> seen;
    QHash<unsigned long, int> sameHash;
    while (in) {
        X509Ptr certificate(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
        if (!certificate)
            break;
        const QByteArray pem = toPem(certificate.get());
        if (pem.isEmpty() || seen.contains(pem))
            continue;
        seen.append(pem);
        // The name OpenSSL's directory lookup tries: the subject's hash, then .0, .1, ... in turn.
        const unsigned long hash = X509_subject_name_hash(certificate.get());
        const int n = sameHash[hash]++;
        found.append({QStringLiteral("%1.%2").arg(hash, 8, 16, QLatin1Char('0')).arg(n), pem});
    }
    // The end of the file also ends the reading with an error; it is not one.
    ERR_clear_error();
    if (found.isEmpty())
        qDebug().noquote() << "rdp client not given cafile: no PEM certificate in" << cafile;
    return found;
}

namespace {

// The directory the client is to look in first; empty when there is none.
QString trustDirectory(const QString &cafile, const QString &storeDir)
{
    if (cafile.isEmpty())
        return QString();
    const QList<HashedCertificate> certificates = hashedCertificates(cafile);
    if (certificates.isEmpty())
        return QString();
    if (storeDir.isEmpty() || !makePrivateDirectory(storeDir)) {
        qDebug().noquote() << "rdp client not given cafile: no private folder at" << storeDir;
        return QString();
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const HashedCertificate &c : certificates) {
        digest.addData(c.fileName.toUtf8() + '\n');
        digest.addData(c.pem);
    }
    const QString dir = QDir(storeDir).filePath(
        QStringLiteral("ca-") + QString::fromLatin1(digest.result().toHex().left(16)));
    // Made whole under a name of its own and then moved into place, so that a client never sees
    // it half written. One already there was made the same way, with the same contents.
    if (!QFileInfo(dir).isDir()) {
        QTemporaryDir building(QDir(storeDir).filePath(QStringLiteral("building-XXXXXX")));
        bool written = building.isValid();
        for (const HashedCertificate &c : certificates)
            written = written && writeAll(building.filePath(c.fileName), c.pem);
        if (written && QDir().rename(building.path(), dir))
            building.setAutoRemove(false);
        if (!QFileInfo(dir).isDir()) {
            qDebug().noquote() << "rdp client not given cafile: cannot write" << dir;
            return QString();
        }
    }
    qDebug().noquote() << "rdp client given cafile:" << cafile << "as" << dir;
    return dir;
}

// Ours first, then what OpenSSL would have looked in: the folders named, or its default one. Set
// but empty, it looks in none, and so it stays.
QString certDirValue(const QString &dir, const std::optional<QString> &certDir)
{
    const QString rest = certDir ? *certDir : QString::fromLocal8Bit(X509_get_default_cert_dir());
    return rest.isEmpty() ? dir : dir + QDir::listSeparator() + rest;
}

} // namespace

QProcessEnvironment clientTrustEnvironment(const QProcessEnvironment &base, const QString &cafile,
                                           const QString &storeDir)
{
    const QString dir = trustDirectory(cafile, storeDir);
    if (dir.isEmpty())
        return base;
    QProcessEnvironment env = base;
    env.insert(kCertDirVariable,
               certDirValue(dir, base.contains(kCertDirVariable)
                                     ? std::optional<QString>(base.value(kCertDirVariable))
                                     : std::nullopt));
    return env;
}

} // namespace rdp
