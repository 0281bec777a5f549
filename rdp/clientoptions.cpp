/*
 * Turns the settings of a connection file into the ClientOptions that the client is given beside
 * it. clientOptions() reads the keys one by one, lets some settings switch others off, and leaves
 * the device list to usbDevices(). That function splits the list, cuts a vendor and product id out
 * of each element, and sorts the ids into allowed and denied before it builds the text for /usb:.
 * No state is kept between calls.
 */
#include "clientoptions.h"

#include <QDebug>
#include <QRegularExpression>
#include <QString>

namespace rdp {

namespace {

struct Device
{
    QString id;
    bool deny;
};

// The length test also rejects the empty string left when an element has no vendor or product
// part, and a part shorter than four characters.
bool isHexId(const QString &id)
{
    static const QRegularExpression hex(QStringLiteral("^[A-Fa-f0-9]+$"));
    return id.size() == 4 && hex.match(id).hasMatch();
}

void appendId(QString &list, const QString &id)
{
    if (!list.isEmpty())
        list += QLatin1Char('#');
    list += id;
}

} // namespace

QString usbDevices(const ConnectionFile &file)
{
    const QByteArray value = file.text("usbdevicestoredirect");
    if (value.isEmpty())
        return QString();
    const QList<QByteArray> elements = value.split(';');
    // A lone element is only tested for the all-devices request; a lone device is not redirected.
    if (elements.size() < 2)
        return value.startsWith('*') ? QStringLiteral("auto") : QString();

    bool allDevices = false;
    QVector<Device> devices;
    for (const QByteArray &raw : elements) {
        const QString element = QString::fromUtf8(raw);
        // A star anywhere makes the element a request for all devices, so ids beside it are not
        // read.
        if (element.contains(QLatin1Char('*'))) {
            allDevices = true;
            continue;
        }
        QString vendor, product;
        for (const QString &part : element.split(QLatin1Char('&'))) {
            // "USB\VID_1234&PID_5678" splits into two parts whose last four characters give
            // 1234:5678. The vendor is searched for inside the part because a denied element has
            // "-" before "USB".
            if (part.contains(QLatin1String("USB\\VID_")))
                vendor = part.right(4);
            if (part.startsWith(QLatin1String("PID_")))
                product = part.right(4);
        }
        if (!isHexId(vendor) || !isHexId(product))
            continue;
        devices.push_back(
            {vendor + QLatin1Char(':') + product, element.startsWith(QLatin1String("-USB"))});
    }

    // "*;" ends here: two elements, no device, so "auto".
    if (devices.isEmpty())
        return allDevices ? QStringLiteral("auto") : QString();

    QString allow, deny;
    for (const Device &d : devices)
        appendId(d.deny ? deny : allow, d.id);
    // FreeRDP 2.11 and 3 know no "denyid:"; given one, 2.11 starts no USB channel at all. Without
    // it, "auto" would redirect the denied devices too, so only the allowed ones remain.
    if (!deny.isEmpty()) {
        qDebug().noquote() << "rdp usb: the client cannot leave out the denied devices" << deny
                           << (allDevices ? "- redirecting only the allowed ones, not all"
                                          : "- redirecting only the allowed ones");
        return allow.isEmpty() ? QString() : QStringLiteral("id:") + allow;
    }
    // With nothing denied and at least one device, the allowed list cannot be empty here.
    // "*;USB\VID_1234&PID_5678" gives "auto,id:1234:5678".
    return (allDevices ? QStringLiteral("auto,id:") : QStringLiteral("id:")) + allow;
}

ClientOptions clientOptions(const ConnectionFile &file, const QSize &screen)
{
    ClientOptions options;
    const QByteArray gateway = file.text("gatewayhostname");
    // 0 and 4 say "no gateway", though the file may still name one; 2 "only when needed".
    const int usage = file.integer("gatewayusagemethod").value_or(1);
    // A missing method was read as 1, so naming a gateway is enough to use it.
    if (!gateway.isEmpty() && usage != 0 && usage != 4) {
        options.gateway = {QString::fromUtf8(gateway),
                           QString::fromUtf8(file.text("gatewayusername")),
                           QString::fromUtf8(file.text("gatewaydomain")),
                           QString::fromUtf8(file.text("gatewaypassword")), usage == 2};
    }
    options.remoteAudio = file.flag("audiomode");
    const bool gfx = file.flag("use gfx");
    // Sound left on the remote computer rules out video redirection, so remoteAudio must be set
    // first.
    options.videoRedirection = !options.remoteAudio && file.flag("videoplaybackmode");
    options.multimon = file.flag("use multimon");
    options.multitouch = file.flag("multi touch");
    options.hardwareGdi = !gfx && file.flag("gdi rendering");
    options.remoteFx = !gfx;
    options.usbDevices = usbDevices(file);
    // One side too large is enough: 1920x1200 on a 1920x1080 screen is scaled, an equal size is
    // not. A missing size counts as 0 and never asks for scaling.
    options.smartSizing =
        screen.isValid() && (file.integer("desktopwidth").value_or(0) > screen.width() ||
                             file.integer("desktopheight").value_or(0) > screen.height());
    options.autoReconnect = file.integer("autoreconnection enabled").value_or(1) != 0;
    return options;
}

} // namespace rdp
