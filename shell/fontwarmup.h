#pragma once

#include <thread>

// Loads the platform's font configuration on a thread of its own while the application object is
// made, so that the login form's first text finds it loaded. Made before the application object,
// lives as long as main. Nothing where Qt asks the system for its fonts directly.
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

private:
    std::thread m_thread;
};
