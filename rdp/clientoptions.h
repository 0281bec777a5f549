#pragma once

#include "connectionfile.h"

#include <QSize>
#include <QString>

// What the client is told on top of the connection file, which it reads itself: gateway
// credentials, media, display, input, caches, USB redirection and reconnection.
namespace rdp {

struct GatewayOptions
{
    QString host; // empty: no gateway
    QString user;
    QString domain;
    QString password;
    bool onlyWhenNeeded = false; // the file's usage method 2: the client detects the need
};

struct ClientOptions
{
    GatewayOptions gateway;
    bool videoRedirection = false; // video played by the client's own decoder
    bool multimon = false;
    bool remoteAudio = false; // sound left on the remote computer
    bool multitouch = false;
    bool hardwareGdi = false;
    bool remoteFx = false;
    QString usbDevices;       // what /usb: takes; empty for none
    bool smartSizing = false; // a desktop larger than the screen scaled to fit
    bool autoReconnect = true;
};

// How often a dropped connection is tried again.
constexpr int kReconnectAttempts = 5;

// What /usb: takes for the device list, or an empty string for none. "*" alone asks for every
// device. No FreeRDP client can exclude a device, so a list that denies any asks only for the
// devices it names as allowed, and not for every device (logged).
QString usbDevices(const ConnectionFile &file);

// "screen" is the size in device pixels of what the fullscreen session fills (the whole desktop
// with multimon); when the file asks for a larger desktop, the session is scaled to fit instead of
// cut off. An invalid size leaves that out.
ClientOptions clientOptions(const ConnectionFile &file, const QSize &screen = QSize());

} // namespace rdp
