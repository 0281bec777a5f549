#include "freerdpdialect.h"

#include <QDebug>

namespace rdp {

namespace {

// FreeRDP 2 gateway options and the key each one takes inside FreeRDP 3's /gateway list, in the
// order the list is written: g: first, because it resets the gateway to the session's own
// credentials and to direct use, which u:, d:, p: and usage-method: then override; d: after u:,
// because u: with "DOMAIN\user" sets the domain as well.
struct GatewayPart
{
    const char *option;
    const char *key;
    const char *what; // for the log line; never the value
};
const GatewayPart kGatewayParts[] = {{"/g:", "g:", "host"},
                                     {"/gu:", "u:", "user"},
                                     {"/gd:", "d:", "domain"},
                                     {"/gp:", "p:", "password"},
                                     {"/gateway-usage-method:", "usage-method:", "usage method"}};
constexpr int kGatewayPartCount = int(sizeof kGatewayParts / sizeof kGatewayParts[0]);

struct CacheSwitch
{
    const char *name; // as in -offscreen-cache / +offscreen-cache
    const char *key;
};
const CacheSwitch kCacheSwitches[] = {
    {"offscreen-cache", "offscreen"}, {"glyph-cache", "glyph"}, {"bitmap-cache", "bitmap"}};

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

QString gatewayOption(const QString (&values)[kGatewayPartCount],
                      const bool (&present)[kGatewayPartCount], bool escapes)
{
    QStringList elements;
    bool lastQuoted = false;
    for (int i = 0; i < kGatewayPartCount; ++i) {
        if (!present[i])
            continue;
        const QString element = QLatin1String(kGatewayParts[i].key) + values[i];
        if (escapes) {
            elements << escapedElement(element);
            continue;
        }
        bool quoted = false;
        const QString written = quotedElement(element, &quoted);
        if (written.isEmpty()) {
            qDebug().noquote() << "rdp gateway" << kGatewayParts[i].what
                               << "holds both kinds of quote, which this FreeRDP cannot read in "
                                  "/gateway: - left out";
            continue;
        }
        elements << written;
        lastQuoted = quoted;
    }
    if (elements.isEmpty())
        return QString();
    // These releases cut a quoted last element at its last double quote, and read a list that
    // begins and ends with a quote as one quoted whole. A plain last element avoids both; direct
    // use is what g: has set already.
    if (lastQuoted)
        elements << QStringLiteral("usage-method:direct");
    return QStringLiteral("/gateway:") + elements.join(QLatin1Char(','));
}

int gatewayPart(const QString &option)
{
    for (int i = 0; i < kGatewayPartCount; ++i)
        if (option.startsWith(QLatin1String(kGatewayParts[i].option)))
            return i;
    return -1;
}

const CacheSwitch *cacheSwitch(const QString &option)
{
    if (option.size() < 2 || (option[0] != QLatin1Char('+') && option[0] != QLatin1Char('-')))
        return nullptr;
    for (const CacheSwitch &c : kCacheSwitches)
        if (QStringView(option).mid(1) == QLatin1String(c.name))
            return &c;
    return nullptr;
}

bool isMultimedia(const QString &option)
{
    return option == QLatin1String("/multimedia") ||
           option.startsWith(QLatin1String("/multimedia:"));
}

} // namespace

QStringList toDialect(const QStringList &freerdp2Options, int clientMajorVersion,
                      int clientMinorVersion)
{
    if (clientMajorVersion < 3)
        return freerdp2Options;
    const bool escapes = clientMajorVersion > 3 || clientMinorVersion >= 17;

    // Each combined option takes the place of the first FreeRDP 2 option it replaces. A repeated
    // option counts with its last value, as FreeRDP 2 reads it.
    QString gateway[kGatewayPartCount];
    bool present[kGatewayPartCount] = {};
    QStringList cache;
    int gatewayAt = -1, cacheAt = -1;
    bool video = false;
    QStringList out;
    for (const QString &option : freerdp2Options) {
        const int part = gatewayPart(option);
        if (part >= 0) {
            gateway[part] = option.mid(int(qstrlen(kGatewayParts[part].option)));
            present[part] = true;
            if (gatewayAt < 0) {
                gatewayAt = out.size();
                out << QString();
            }
            continue;
        }
        if (const CacheSwitch *c = cacheSwitch(option)) {
            cache << QLatin1String(c->key) + (option[0] == QLatin1Char('+')
                                                  ? QLatin1String(":on")
                                                  : QLatin1String(":off"));
            if (cacheAt < 0) {
                cacheAt = out.size();
                out << QString();
            }
            continue;
        }
        if (isMultimedia(option)) {
            if (!video)
                out << QStringLiteral("+video");
            video = true;
            continue;
        }
        out << option;
    }
    if (cacheAt >= 0)
        out[cacheAt] = QStringLiteral("/cache:") + cache.join(QLatin1Char(','));
    if (gatewayAt >= 0) {
        const QString option = gatewayOption(gateway, present, escapes);
        if (option.isEmpty())
            out.removeAt(gatewayAt);
        else
            out[gatewayAt] = option;
    }
    return out;
}

QStringList toDialect(const QStringList &freerdp2Options, int clientMajorVersion)
{
    return toDialect(freerdp2Options, clientMajorVersion, 0);
}

QString maskedForLog(const QString &argument)
{
    static const QString mask = QStringLiteral("******");
    if (argument.startsWith(QLatin1String("/gp:")))
        return QStringLiteral("/gp:") + mask;
    const QLatin1String gateway("/gateway:");
    if (!argument.startsWith(gateway))
        return argument;
    // An element can only begin at the start of the list or after a comma, whichever way the
    // client splits it (quotes, escapes, or neither). Everything from the first place where a p:
    // element could begin is hidden, so no reading of the list leaves the password shown.
    int from = -1;
    for (const QLatin1String start :
         {QLatin1String("p:"), QLatin1String("\"p:"), QLatin1String("'p:")}) {
        int at =
            QStringView(argument).mid(gateway.size()).startsWith(start, Qt::CaseInsensitive)
                ? gateway.size()
                : argument.indexOf(QLatin1Char(',') + start, gateway.size(), Qt::CaseInsensitive);
        if (at >= 0 && at != gateway.size())
            ++at; // behind the comma
        if (at >= 0 && (from < 0 || at < from))
            from = at;
    }
    return from < 0 ? argument : argument.left(from) + mask;
}

} // namespace rdp
