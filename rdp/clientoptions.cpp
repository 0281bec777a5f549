#include "rdptranslator.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QtEndian>

namespace rdp {

QByteArray readFileHead(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(kFileHeadBytes);
}

QByteArray searchableText(const QByteArray &head)
{
    QByteArray text = head;
    if (text.size() >= 2 && uchar(text[0]) == 0xFF && uchar(text[1]) == 0xFE) {
        // Decoded by hand: Qt's UTF-16 decoding takes a U+FFFE right after the mark for a
        // big-endian mark and would swap every character after it.
        const int units = (text.size() - 2) / 2; // an odd trailing byte is no character
        const uchar *bytes = reinterpret_cast<const uchar *>(head.constData()) + 2;
        text.clear();
        text.reserve(units);
        for (int i = 0; i < units; ++i) {
            const quint16 unit = qFromLittleEndian<quint16>(bytes + 2 * i);
            if (QChar::isHighSurrogate(unit) && i + 1 < units &&
                QChar::isLowSurrogate(qFromLittleEndian<quint16>(bytes + 2 * (i + 1))))
                ++i; // one character, one "?"
            text += unit < 0x100 ? char(unit) : '?';
        }
    }
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

namespace {

struct Device
{
    QString id;
    bool deny;
};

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

QString usbOption(const QByteArray &text)
{
    return usbOption(ConnectionFile(text));
}

QString usbOption(const ConnectionFile &file)
{
    const QByteArray value = file.text("usbdevicestoredirect");
    if (value.isEmpty())
        return QString();
    const QList<QByteArray> elements = value.split(';');
    // A lone element is only tested for the all-devices request; a lone device is not redirected.
    if (elements.size() < 2)
        return value.startsWith('*') ? QStringLiteral("/usb:auto") : QString();

    bool allDevices = false;
    QVector<Device> devices;
    for (const QByteArray &raw : elements) {
        const QString element = QString::fromUtf8(raw);
        if (element.contains(QLatin1Char('*'))) {
            allDevices = true;
            continue;
        }
        QString vendor, product;
        for (const QString &part : element.split(QLatin1Char('&'))) {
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

    if (devices.isEmpty())
        return allDevices ? QStringLiteral("/usb:auto") : QString();

    QString allow, deny;
    for (const Device &d : devices)
        appendId(d.deny ? deny : allow, d.id);
    // FreeRDP 2.11 and 3 know no "denyid:"; given one, 2.11 starts no USB channel at all. Without
    // it, "auto" would redirect the denied devices too, so only the allowed ones remain.
    if (!deny.isEmpty()) {
        qDebug().noquote() << "rdp usb: the client cannot leave out the denied devices" << deny
                           << (allDevices ? "- redirecting only the allowed ones, not all"
                                          : "- redirecting only the allowed ones");
        return allow.isEmpty() ? QString() : QStringLiteral("/usb:id:") + allow;
    }
    return (allDevices ? QStringLiteral("/usb:auto,id:") : QStringLiteral("/usb:id:")) + allow;
}

QStringList translateOptions(const QByteArray &head, const QSize &screen)
{
    return translateOptions(ConnectionFile(searchableText(head)), screen);
}

QStringList translateOptions(const ConnectionFile &file, const QSize &screen)
{
    QStringList options;
    const QByteArray gateway = file.text("gatewayhostname");
    // 0 and 4 say "no gateway", though the file may still name one; 2 "only when needed".
    const int usage = file.integer("gatewayusagemethod").value_or(1);
    if (!gateway.isEmpty() && usage != 0 && usage != 4) {
        options << QStringLiteral("/g:") + QString::fromUtf8(gateway);
        const struct
        {
            const char *name;
            const char *option;
        } credentials[] = {
            {"gatewayusername", "/gu:"}, {"gatewaypassword", "/gp:"}, {"gatewaydomain", "/gd:"}};
        for (const auto &c : credentials) {
            const QByteArray value = file.text(c.name);
            if (!value.isEmpty())
                options << QLatin1String(c.option) + QString::fromUtf8(value);
        }
        if (usage == 2)
            options << QStringLiteral("/gateway-usage-method:detect");
    }
    const bool audio = file.flag("audiomode");
    const bool gfx = file.flag("use gfx");
    if (!audio && file.flag("videoplaybackmode"))
        options << QStringLiteral("/multimedia:decoder:gstreamer");
    if (file.flag("use multimon"))
        options << QStringLiteral("/multimon");
    options << QStringLiteral("/f");
    if (audio)
        options << QStringLiteral("/audio-mode:1");
    options << QStringLiteral("-window-drag") << QStringLiteral("-offscreen-cache")
            << QStringLiteral("-glyph-cache") << QStringLiteral("-bitmap-cache");
    if (file.flag("multi touch"))
        options << QStringLiteral("+multitouch");
    if (!gfx && file.flag("gdi rendering"))
        options << QStringLiteral("/gdi:hw");
    if (!gfx)
        options << QStringLiteral("/rfx");
    const QString usb = usbOption(file);
    if (!usb.isEmpty())
        options << usb;
    if (screen.isValid() && (file.integer("desktopwidth").value_or(0) > screen.width() ||
                             file.integer("desktopheight").value_or(0) > screen.height()))
        options << QStringLiteral("/smart-sizing");
    return options;
}

} // namespace rdp
