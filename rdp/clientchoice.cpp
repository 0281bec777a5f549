#include "clientchoice.h"

namespace rdpclient {

QStringList clientNames(bool xDisplay, bool waylandDisplay)
{
    // Only a Wayland display: an X11 client could not open its window. FreeRDP 3 first; some
    // distributions name their FreeRDP 3 "xfreerdp", so the name alone does not tell the version.
    if (waylandDisplay && !xDisplay)
        return {QStringLiteral("wlfreerdp3"), QStringLiteral("wlfreerdp")};
    return {QStringLiteral("xfreerdp3"), QStringLiteral("xfreerdp"), QStringLiteral("wlfreerdp3"),
            QStringLiteral("wlfreerdp")};
}

} // namespace rdpclient
