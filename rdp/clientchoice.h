#pragma once

#include <QStringList>

namespace rdpclient {

// FreeRDP's client programs to look for, in order, for a session with or without an X display
// (Xwayland counts as one) and a Wayland display.
QStringList clientNames(bool xDisplay, bool waylandDisplay);

} // namespace rdpclient
