#include "earlystart.h"

#include "settings.h"

#include <QSslSocket>

EarlyStart::EarlyStart()
{
    prefetchPasswordKey();
    // Qt loads and initialises OpenSSL once, under its own lock; whoever comes second
    // waits for the first.
    m_tls = std::thread([] { QSslSocket::supportsSsl(); });
}

EarlyStart::~EarlyStart()
{
    m_tls.join();
}
