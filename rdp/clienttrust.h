#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The FreeRDP client checks a server's certificate with OpenSSL against the default store: the
// system's CA file and hashed directories (SSL_CERT_DIR, a list, when set). The administrator's
// CAs reach it as one more such directory, put first in that list: the system's file and
// directories stay trusted, and nothing of the user's own FreeRDP settings changes.
namespace rdp {

// One certificate as a hashed directory holds it: named "<subject hash>.<n>", n counting the
// certificates whose subjects share the hash.
struct HashedCertificate
{
    QString fileName;
    QByteArray pem;
};

// The certificates of the PEM file at cafile, each once; empty, with a log line, when the file
// cannot be read or holds none.
QList<HashedCertificate> hashedCertificates(const QString &cafile);

// The client's environment: base with SSL_CERT_DIR led by a directory under storeDir that holds
// cafile's certificates, then what base named (or OpenSSL's default directory). base unchanged
// when cafile is empty or gives no certificate, or when storeDir cannot be had as a directory
// only the user can write. The directory is named by its contents, so that clients started
// earlier keep theirs and a changed cafile gets a new one.
QProcessEnvironment clientTrustEnvironment(const QProcessEnvironment &base, const QString &cafile,
                                           const QString &storeDir);

} // namespace rdp
