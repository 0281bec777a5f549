#include "pageconsole.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace pageconsole {

namespace {

const QString kMask = QStringLiteral("******");

// A message is looked at only this far: masking a megabyte costs more than the page should be
// able to make the client spend, and the cap cuts far earlier anyway.
constexpr int kLookedAt = 16 * kMessageCap;

bool isPasswordKey(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("pass|pwd|secret|token|credential|^gp$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(key).hasMatch();
}

QString escapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
                 c == QChar::ParagraphSeparator)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString capped(const QString &text)
{
    if (text.size() <= kMessageCap)
        return text;
    return text.left(kMessageCap) +
           QStringLiteral("… (%1 characters cut)").arg(text.size() - kMessageCap);
}

QString clean(const QString &text, const QStringList &secrets)
{
    // Masked before it is cut, so that no cut can leave the start of a secret unmasked.
    return capped(escapeControls(maskSecrets(text.left(kLookedAt), secrets)));
}

} // namespace

QStringList passwordsInAddress(const QUrl &address)
{
    QStringList out;
    const auto items = QUrlQuery(address).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items)
        if (isPasswordKey(item.first) && !item.second.isEmpty())
            out << item.second;
    return out;
}

QString maskSecrets(const QString &text, const QStringList &secrets)
{
    QString out = text;
    // key=value and "key":"value" pairs, the value running to the next separator.
    static const QRegularExpression pair(
        QStringLiteral("([A-Za-z0-9_.-]*(?:pass|pwd|secret|token|credential)[A-Za-z0-9_.-]*|"
                       "\\bgp)(\"?\\s*[=:]\\s*\"?)([^&#\\s\"'<>,;)}\\]]+)"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(pair, QStringLiteral("\\1\\2") + kMask);
    for (const QString &secret : secrets) {
        if (secret.size() < kShortestMaskedSecret)
            continue;
        const QString decoded = QUrl::fromPercentEncoding(secret.toUtf8());
        for (const QString &form :
             {secret, decoded, QString::fromLatin1(QUrl::toPercentEncoding(decoded)),
              QString::fromLatin1(QUrl::toPercentEncoding(decoded))
                  .replace(QLatin1String("%20"), QLatin1String("+"))}) {
            if (form.size() >= kShortestMaskedSecret)
                out.replace(form, kMask, form == decoded ? Qt::CaseSensitive : Qt::CaseInsensitive);
        }
    }
    return out;
}

QString formatMessage(const QString &level, const QString &message, int lineNumber,
                      const QString &sourceId, const QStringList &secrets)
{
    return QStringLiteral("page console %1 %2:%3: %4")
        .arg(level, clean(sourceId, secrets), QString::number(lineNumber), clean(message, secrets));
}

} // namespace pageconsole
