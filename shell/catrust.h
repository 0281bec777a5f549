#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// The setting "cafile" names a PEM file of CA certificates, for a portal whose certificate comes
// from the company's own CA. Verification stays on: those CAs are trusted in addition to the
// system's, for the identity check and, host name and all, for the pages of the embedded browser.

// The certificates of "cafile"; empty when it is unset, missing or holds none.
QList<QSslCertificate> privateCaCertificates();

// The system's CAs and the private ones, for a request whose verification is on.
void trustPrivateCa(QSslConfiguration &tls);

// True only when the chain (leaf first, as the server sent it) leads to one of cas, is valid now
// and names hostName (a DNS name or an IP address), on the rules of the embedded browser: the
// name from the subject alternative names alone, no wildcard on a public suffix, keys of RSA
// 2048 / EC 256 bits or more and signatures with SHA-256 or better all along the path.
bool chainVerifiesAgainst(const QList<QSslCertificate> &chain, const QString &hostName,
                          const QList<QSslCertificate> &cas);

// For a chain that Qt has accepted: false when it leads to one of cas but breaks the rules of
// chainVerifiesAgainst. One that leads to none of them is for the system's CAs to judge.
bool privateChainAcceptable(const QList<QSslCertificate> &chain, const QString &hostName,
                            const QList<QSslCertificate> &cas);
