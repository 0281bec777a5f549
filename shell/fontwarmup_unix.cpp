#include "fontwarmup.h"

#include <dlfcn.h>

FontWarmUp::FontWarmUp()
{
    // Only the fontconfig that Qt's libraries have loaded already: the one Qt will ask. FcInit is
    // safe from any thread, and Qt's own call, on the thread that builds the window, then finds
    // the configuration made.
    void *library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return;
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(::dlsym(library, "FcInit"));
    if (init)
        m_thread = std::thread(init);
    ::dlclose(library);
}

FontWarmUp::~FontWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}
