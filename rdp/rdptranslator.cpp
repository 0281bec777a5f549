#include "rdptranslator.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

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
        const int units = (text.size() - 2) / 2; // an odd trailing byte is no character
        const QString decoded =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(text.constData() + 2), units);
        text = decoded.toLatin1();
    }
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

QByteArray settingValue(const QByteArray &text, const char *prefix)
{
    const int at = text.indexOf(prefix);
    if (at < 0)
        return QByteArray();
    const int start = at + int(qstrlen(prefix));
    // The line ends at its LF, with a CR before it dropped: the same as a CR LF search for files of
    // one line-end style, and still one line in a file that mixes them.
    int end = text.indexOf('\n', start);
    if (end < 0)
        return QByteArray();
    if (end > start && text[end - 1] == '\r')
        --end;
    const int length = end - start;
    if (length <= 0)
        return QByteArray();
    return text.mid(start, length);
}

bool flagSet(const QByteArray &text, const char *flagLine)
{
    return text.contains(flagLine);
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
    const QByteArray value = settingValue(text, "usbdevicestoredirect:s:");
    if (value.isEmpty())
        return QString();
    const QList<QByteArray> elements = value.split(';');
    // A lone element is never redirected, not even a lone "*".
    if (elements.size() < 2)
        return QString();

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
    QString option = allDevices ? QStringLiteral("/usb:auto,") : QStringLiteral("/usb:");
    if (!allow.isEmpty())
        option += QStringLiteral("id:") + allow;
    if (!allow.isEmpty() && !deny.isEmpty())
        option += QLatin1Char(',');
    if (!deny.isEmpty())
        option += QStringLiteral("denyid:") + deny;
    return option;
}

QStringList translateOptions(const QByteArray &head)
{
    const QByteArray text = searchableText(head);
    QStringList options;
    const QByteArray gateway = settingValue(text, "gatewayhostname:s:");
    if (!gateway.isEmpty()) {
        options << QStringLiteral("/g:") + QString::fromUtf8(gateway);
        const struct
        {
            const char *prefix;
            const char *option;
        } credentials[] = {{"gatewayusername:s:", "/gu:"},
                           {"gatewaypassword:s:", "/gp:"},
                           {"gatewaydomain:s:", "/gd:"}};
        for (const auto &c : credentials) {
            const QByteArray value = settingValue(text, c.prefix);
            if (!value.isEmpty())
                options << QLatin1String(c.option) + QString::fromUtf8(value);
        }
    }
    const bool audio = flagSet(text, "audiomode:i:1");
    const bool gfx = flagSet(text, "use gfx:i:1");
    if (!audio && flagSet(text, "videoplaybackmode:i:1"))
        options << QStringLiteral("/multimedia:decoder:gstreamer");
    if (flagSet(text, "use multimon:i:1"))
        options << QStringLiteral("/multimon");
    options << QStringLiteral("/f");
    if (audio)
        options << QStringLiteral("/audio-mode:1");
    options << QStringLiteral("-window-drag") << QStringLiteral("-offscreen-cache")
            << QStringLiteral("-glyph-cache") << QStringLiteral("-bitmap-cache");
    if (flagSet(text, "multi touch:i:1"))
        options << QStringLiteral("+multitouch");
    if (!gfx && flagSet(text, "GDI rendering:i:1"))
        options << QStringLiteral("/gdi:hw");
    if (!gfx)
        options << QStringLiteral("/rfx");
    const QString usb = usbOption(text);
    if (!usb.isEmpty())
        options << usb;
    return options;
}

} // namespace rdp
