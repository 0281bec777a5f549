/*
 * Turns text into Latin-1 bytes and, for percentEncodeCredential, spells those bytes in URL-style
 * escapes. The encoding is lossy: different characters above U+00FF all end as the same '?'.
 */
#include "credentialencoding.h"

QByteArray latin1OrQuestionMark(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0xFF) {
            bytes += char(c.unicode());
            continue;
        }
        // One character outside the basic plane is one '?', not one per half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes += '?';
    }
    return bytes;
}

QString percentEncodeCredential(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = latin1OrQuestionMark(text);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Plain char may be signed, and a negative value would index outside hex. As unsigned, é
        // is 0xE9 and gives hex[14] and hex[9], so %E9; a replaced € is '?', so %3F.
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
