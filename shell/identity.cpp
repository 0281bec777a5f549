#include "identity.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kIdentityPath = QStringLiteral("public/velbay-identify/is-me.do");
}

bool hasScheme(const QString &serverAddress)
{
    return serverAddress.contains(QLatin1String("http://")) ||
           serverAddress.contains(QLatin1String("https://"));
}

QString identityUrl(const QString &serverAddress)
{
    if (hasScheme(serverAddress)) {
        QString url = serverAddress;
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
        return url + kIdentityPath;
    }
    return QStringLiteral("https://%1/public/velbay-identify/is-me.do").arg(serverAddress);
}

bool identityAnswerPasses(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    return object.value(QLatin1String("isMe")).isBool();
}

QString percentEncodeCredential(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toLatin1();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out += QLatin1Char(c);
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}
