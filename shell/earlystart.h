#pragma once

#include <thread>

// What the login will wait for, started right after the application object so that it runs
// while the window is built: the remembered password's key from the keyring, and the TLS
// library's loading and set-up for the identity check. Lives as long as main.
class EarlyStart
{
public:
    EarlyStart();
    ~EarlyStart();
    EarlyStart(const EarlyStart &) = delete;
    EarlyStart &operator=(const EarlyStart &) = delete;

private:
    std::thread m_tls;
};
