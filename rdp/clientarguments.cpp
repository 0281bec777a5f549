#include "clientarguments.h"

#include <QDebug>

namespace rdp {

namespace {

const QString kMask = QStringLiteral("******");

struct Argument
{
    QString name; // as the client's help lists it
    QString text;
    QString shown; // in the log
};

Argument plain(const char *name, const QString &text)
{
    return {QLatin1String(name), text, text};
}

// One element of a comma-separated list as FreeRDP 3.17 and later split it: a backslash makes the
// next character plain, and the /gateway parser drops the backslash afterwards.
QString escapedElement(const QString &element)
{
    QString out;
    out.reserve(element.size() + 8);
    for (const QChar c : element) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char('"') ||
            c == QLatin1Char('\''))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// The same for FreeRDP 3.0 to 3.16, which know no escape: an element holding a comma or a quote
// is wrapped in the other kind of quote, and one holding both kinds cannot be written at all.
// Backslashes are plain there. Empty when the element cannot be written.
QString quotedElement(const QString &element, bool *quoted)
{
    const bool comma = element.contains(QLatin1Char(','));
    const bool dquote = element.contains(QLatin1Char('"'));
    const bool squote = element.contains(QLatin1Char('\''));
    *quoted = comma || dquote || squote;
    if (dquote && squote)
        return QString();
    if (dquote)
        return QLatin1Char('\'') + element + QLatin1Char('\'');
    if (comma || squote)
        return QLatin1Char('"') + element + QLatin1Char('"');
    return element;
}

// FreeRDP 3's one /gateway list: g: first, because it resets the gateway to the session's own
// credentials and to direct use, which u:, d:, p: and usage-method: then override; d: after u:,
// because u: with "DOMAIN\user" sets the domain as well.
void addGatewayList(QVector<Argument> &out, const GatewayOptions &gateway, bool escapes)
{
    const struct
    {
        const char *key;
        const char *what; // for the log line; never the value
        QString value;
        bool secret;
    } parts[] = {{"g:", "host", gateway.host, false},
                 {"u:", "user", gateway.user, false},
                 {"d:", "domain", gateway.domain, false},
                 {"p:", "password", gateway.password, true},
                 {"usage-method:", "usage method",
                  gateway.onlyWhenNeeded ? QStringLiteral("detect") : QString(), false}};
    QStringList elements, shown;
    bool lastQuoted = false;
    for (const auto &part : parts) {
        if (part.value.isEmpty())
            continue;
        const QString element = QLatin1String(part.key) + part.value;
        bool quoted = false;
        const QString written = escapes ? escapedElement(element) : quotedElement(element, &quoted);
        if (written.isEmpty()) {
            qDebug().noquote() << "rdp gateway" << part.what
                               << "holds both kinds of quote, which this FreeRDP cannot read in "
                                  "/gateway: - left out";
            continue;
        }
        elements << written;
        shown << (part.secret ? QLatin1String(part.key) + kMask : written);
        lastQuoted = quoted;
    }
    if (elements.isEmpty())
        return;
    // These releases cut a quoted last element at its last double quote, and read a list that
    // begins and ends with a quote as one quoted whole. A plain last element avoids both; direct
    // use is what g: has set already.
    if (lastQuoted) {
        elements << QStringLiteral("usage-method:direct");
        shown << elements.last();
    }
    const QString option = QStringLiteral("/gateway:");
    out.push_back({QStringLiteral("gateway"), option + elements.join(QLatin1Char(',')),
                   option + shown.join(QLatin1Char(','))});
}

// FreeRDP 2's options, one each.
void addGatewayOptions(QVector<Argument> &out, const GatewayOptions &gateway, bool passwordAsked)
{
    out.push_back(plain("g", QStringLiteral("/g:") + gateway.host));
    if (!gateway.user.isEmpty())
        out.push_back(plain("gu", QStringLiteral("/gu:") + gateway.user));
    // One blanked once parsed, but the command line can be read by any local user until then.
    if (!gateway.password.isEmpty() && !passwordAsked)
        out.push_back({QStringLiteral("gp"), QStringLiteral("/gp:") + gateway.password,
                       QStringLiteral("/gp:") + kMask});
    if (!gateway.domain.isEmpty())
        out.push_back(plain("gd", QStringLiteral("/gd:") + gateway.domain));
    if (gateway.onlyWhenNeeded)
        out.push_back(
            plain("gateway-usage-method", QStringLiteral("/gateway-usage-method:detect")));
}

bool offers(const ClientKind &client, const QString &name)
{
    if (client.offered.isEmpty() || client.offered.contains(name))
        return true;
    qDebug().noquote() << "rdp client does not offer" << ("/" + name) << "- left out";
    return false;
}

} // namespace

ClientArguments clientArguments(const QString &file, const ClientOptions &options,
                                const ClientKind &client)
{
    const bool three = client.major >= 3;
    QVector<Argument> out;
    if (!options.gateway.host.isEmpty()) {
        if (three)
            addGatewayList(out, options.gateway, client.major > 3 || client.minor >= 17);
        else
            addGatewayOptions(out, options.gateway, client.asksGatewayPassword);
    }
    if (options.videoRedirection)
        out.push_back(three ? plain("video", QStringLiteral("+video"))
                            : plain("multimedia", QStringLiteral("/multimedia:decoder:gstreamer")));
    if (options.multimon)
        out.push_back(plain("multimon", QStringLiteral("/multimon")));
    out.push_back(plain("f", QStringLiteral("/f")));
    if (options.remoteAudio)
        out.push_back(plain("audio-mode", QStringLiteral("/audio-mode:1")));
    out.push_back(plain("window-drag", QStringLiteral("-window-drag")));
    if (three) {
        out.push_back(plain("cache", QStringLiteral("/cache:offscreen:off,glyph:off,bitmap:off")));
    } else {
        out.push_back(plain("offscreen-cache", QStringLiteral("-offscreen-cache")));
        out.push_back(plain("glyph-cache", QStringLiteral("-glyph-cache")));
        out.push_back(plain("bitmap-cache", QStringLiteral("-bitmap-cache")));
    }
    if (options.multitouch)
        out.push_back(plain("multitouch", QStringLiteral("+multitouch")));
    if (options.hardwareGdi)
        out.push_back(plain("gdi", QStringLiteral("/gdi:hw")));
    if (options.remoteFx)
        out.push_back(plain("rfx", QStringLiteral("/rfx")));
    if (!options.usbDevices.isEmpty())
        out.push_back(plain("usb", QStringLiteral("/usb:") + options.usbDevices));
    if (options.smartSizing)
        out.push_back(plain("smart-sizing", QStringLiteral("/smart-sizing")));
    if (options.autoReconnect) {
        out.push_back(plain("auto-reconnect", QStringLiteral("+auto-reconnect")));
        out.push_back(
            plain("auto-reconnect-max-retries",
                  QStringLiteral("/auto-reconnect-max-retries:%1").arg(kReconnectAttempts)));
    }

    ClientArguments result;
    result.arguments << file;
    QStringList shown{file};
    for (const Argument &a : out) {
        if (!offers(client, a.name))
            continue;
        result.arguments << a.text;
        shown << a.shown;
    }
    result.logged = shown.join(QLatin1Char(' '));
    return result;
}

QByteArray argumentLines(const QStringList &arguments)
{
    QByteArray text;
    for (const QString &a : arguments) {
        if (a.contains(QLatin1Char('\n')) || a.contains(QLatin1Char('\r')) ||
            a.contains(QChar(0))) {
            qDebug().noquote() << "rdp client argument with a line break left out:"
                               << a.left(a.indexOf(QLatin1Char(':')) + 1);
            continue;
        }
        text += a.toLocal8Bit() + '\n';
    }
    return text;
}

} // namespace rdp
