// Windows: the client checks certificates against the system's own store, where an administrator
// adds a private CA with the system's tools; nothing is added to its environment.
#include "clienttrust.h"

namespace rdp {

QList<HashedCertificate> hashedCertificates(const QString &)
{
    return {};
}

QProcessEnvironment clientTrustEnvironment(const QProcessEnvironment &base, const QString &,
                                           const QString &)
{
    return base;
}

} // namespace rdp
