#include "pageconsole.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QVector>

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

// The text as a page may have escaped it, one character after the other, each with the span of
// the text it was written as.
struct View
{
    QString chars;
    QVector<int> from;
    QVector<int> to;
    void add(QChar c, int begin, int end)
    {
        chars += c;
        from << begin;
        to << end;
    }
    void addCodePoint(char32_t point, int begin, int end)
    {
        if (QChar::requiresSurrogates(point)) {
            add(QChar(QChar::highSurrogate(point)), begin, end);
            add(QChar(QChar::lowSurrogate(point)), begin, end);
        } else {
            add(QChar(char16_t(point)), begin, end);
        }
    }
};

View identityView(const QString &text)
{
    View v;
    for (int i = 0; i < text.size(); ++i)
        v.add(text.at(i), i, i + 1);
    return v;
}

int hexValue(const QString &text, int at, int digits)
{
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (int i = at; i < at + digits; ++i) {
        const char16_t c = text.at(i).unicode();
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isCodePoint(qint64 point)
{
    return point > 0 && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
}

// An HTML character reference at text[at]: its code point and length, or 0.
int entityAt(const QString &text, int at, char32_t &point)
{
    static const QRegularExpression reference(QStringLiteral(
        "\\G&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|(amp|lt|gt|quot|apos|nbsp));"));
    const QRegularExpressionMatch m = reference.match(text, at);
    if (!m.hasMatch())
        return 0;
    qint64 value = 0;
    if (m.capturedLength(1))
        value = m.captured(1).toLongLong();
    else if (m.capturedLength(2))
        value = m.captured(2).toLongLong(nullptr, 16);
    else {
        static const QHash<QString, char32_t> named{
            {QStringLiteral("amp"), U'&'},   {QStringLiteral("lt"), U'<'},
            {QStringLiteral("gt"), U'>'},    {QStringLiteral("quot"), U'"'},
            {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), U'\u00a0'}};
        value = named.value(m.captured(3));
    }
    if (!isCodePoint(value))
        return 0;
    point = char32_t(value);
    return m.capturedLength();
}

// A run of %HH at text[at], decoded as UTF-8 where it is, byte by byte where it is not. Returns
// the length of the run.
int addPercentRun(const QString &text, int at, View &v)
{
    QByteArray bytes;
    QVector<int> starts;
    int i = at;
    while (i < text.size() && text.at(i) == QLatin1Char('%')) {
        const int byte = hexValue(text, i + 1, 2);
        if (byte < 0)
            break;
        bytes += char(byte);
        starts << i;
        i += 3;
    }
    starts << i;
    for (int b = 0; b < bytes.size();) {
        const uchar lead = uchar(bytes.at(b));
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 1;
        const QString one =
            b + length <= bytes.size() ? QString::fromUtf8(bytes.mid(b, length)) : QString();
        const uint point = one.isEmpty() ? 0 : one.toUcs4().value(0);
        if (length > 1 && isCodePoint(point) && point != QChar::ReplacementCharacter &&
            one.toUtf8() == bytes.mid(b, length)) {
            v.addCodePoint(point, starts.at(b), starts.at(b + length));
            b += length;
        } else {
            v.add(QChar::fromLatin1(char(lead)), starts.at(b), starts.at(b + 1));
            ++b;
        }
    }
    return i - at;
}

// Percent escapes, HTML character references and backslash escapes undone; '+' read as a blank
// when plusIsBlank, as a form encodes it.
View decodedView(const QString &text, bool plusIsBlank)
{
    View v;
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        char32_t point = 0;
        if (c == QLatin1Char('%') && hexValue(text, i + 1, 2) >= 0) {
            i += addPercentRun(text, i, v);
            continue;
        }
        if (c == QLatin1Char('&')) {
            if (const int length = entityAt(text, i, point)) {
                v.addCodePoint(point, i, i + length);
                i += length;
                continue;
            }
        }
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar e = text.at(i + 1);
            const int digits = e == QLatin1Char('u') ? 4 : e == QLatin1Char('x') ? 2 : 0;
            const int value = digits ? hexValue(text, i + 2, digits) : -1;
            if (value >= 0) {
                v.add(QChar(char16_t(value)), i, i + 2 + digits);
                i += 2 + digits;
                continue;
            }
            if (QStringLiteral("\"'\\/").contains(e)) {
                v.add(e, i, i + 2);
                i += 2;
                continue;
            }
        }
        v.add(plusIsBlank && c == QLatin1Char('+') ? QChar(QLatin1Char(' ')) : c, i, i + 1);
        ++i;
    }
    return v;
}

// A case variant of a secret is masked too: it tells nearly as much.
void markIn(const View &v, const QStringList &forms, QVector<bool> &marked)
{
    for (const QString &form : forms) {
        for (int at = v.chars.indexOf(form, 0, Qt::CaseInsensitive); at >= 0;
             at = v.chars.indexOf(form, at + 1, Qt::CaseInsensitive)) {
            for (int i = v.from.at(at); i < v.to.at(at + form.size() - 1); ++i)
                marked[i] = true;
        }
    }
}

// Runs of base64 (also the URL-safe kind) whose decoded bytes hold a secret, as in a "Basic"
// header's user:password. A run glued to a word may start off its four-character grid.
void markBase64(const QString &text, const QStringList &forms, QVector<bool> &marked)
{
    static const QRegularExpression run(QStringLiteral("[A-Za-z0-9+/_-]{4,}={0,2}"));
    for (auto it = run.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QByteArray latin = m.captured().toLatin1();
        bool holds = false;
        for (int offset = 0; offset < 4 && !holds && latin.size() - offset >= 4; ++offset) {
            for (const auto encoding :
                 {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
                const QString decoded =
                    QString::fromUtf8(QByteArray::fromBase64(latin.mid(offset), encoding));
                for (const QString &form : forms)
                    holds = holds || decoded.contains(form, Qt::CaseInsensitive);
            }
        }
        if (holds)
            for (int i = m.capturedStart(); i < m.capturedEnd(); ++i)
                marked[i] = true;
    }
}

QString applyMarks(const QString &text, const QVector<bool> &marked)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (!marked.at(i))
            out += text.at(i);
        else if (i == 0 || !marked.at(i - 1))
            out += kMask;
    }
    return out;
}

// Where the value of a password-like key ends. A quoted value runs to its closing quote, blanks,
// commas and all; an unquoted one to the end of the line, a quote, or the next key=value pair
// (after a blank, or after '&' in a query), and right after a bare '=' also to a fragment's '#'.
int valueEnd(const QString &text, int at, bool bareEquals, QString &quote)
{
    quote.clear();
    if (text.mid(at, 2) == QLatin1String("\\\"") || text.mid(at, 2) == QLatin1String("\\'"))
        quote = text.mid(at, 2);
    else if (at < text.size() &&
             (text.at(at) == QLatin1Char('"') || text.at(at) == QLatin1Char('\'')))
        quote = text.at(at);
    if (!quote.isEmpty()) {
        int i = at + quote.size();
        while (i < text.size() && text.at(i) != QLatin1Char('\n') &&
               text.mid(i, quote.size()) != quote)
            i += quote.size() == 1 && text.at(i) == QLatin1Char('\\') ? 2 : 1;
        return qMin(i, int(text.size()));
    }
    static const QRegularExpression nextPair(QStringLiteral("\\G[A-Za-z0-9_.-]+\\s*[=:]"));
    static const QRegularExpression nextQueryItem(QStringLiteral("\\G[A-Za-z0-9_.-]+="));
    int i = at;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('"') ||
            c == QLatin1Char('\'') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            (bareEquals && c == QLatin1Char('#')))
            break;
        if (c == QLatin1Char('&') && nextQueryItem.match(text, i + 1).hasMatch())
            break;
        if (c.isSpace()) {
            int j = i;
            while (j < text.size() && text.at(j).isSpace() && text.at(j) != QLatin1Char('\n'))
                ++j;
            if (nextPair.match(text, j).hasMatch())
                break;
        }
    }
    return i;
}

QString maskPairs(const QString &text)
{
    static const QRegularExpression key(
        QStringLiteral("([A-Za-z0-9_.-]*(?:pass|pwd|secret|token|credential)[A-Za-z0-9_.-]*|"
                       "\\bgp)(\\\\?[\"']?\\s*([=:])\\s*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    int done = 0;
    for (int from = 0;;) {
        const QRegularExpressionMatch m = key.match(text, from);
        if (!m.hasMatch())
            break;
        const int at = m.capturedEnd();
        const bool bareEquals = m.captured(2) == QLatin1String("=");
        QString quote;
        const int end = valueEnd(text, at, bareEquals, quote);
        const int valueStart = at + quote.size();
        if (end > valueStart) {
            out += text.mid(done, valueStart - done) + kMask;
            done = end;
        }
        from = qMax(end, at);
    }
    return out + text.mid(done);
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
    // Every known secret in every form first, all marked on the text before any is replaced, so
    // that no shorter form can leave the rest of a longer one; only then the pairs.
    QVector<bool> marked(text.size(), false);
    QStringList forms;
    for (const QString &secret : secrets)
        for (const QString &form : {secret, QUrl::fromPercentEncoding(secret.toUtf8())})
            if (form.size() >= kShortestMaskedSecret && !forms.contains(form))
                forms << form;
    if (!forms.isEmpty()) {
        markIn(identityView(text), forms, marked);
        markIn(decodedView(text, false), forms, marked);
        markIn(decodedView(text, true), forms, marked);
        markBase64(text, forms, marked);
    }
    return maskPairs(applyMarks(text, marked));
}

QString formatMessage(const QString &level, const QString &message, int lineNumber,
                      const QString &sourceId, const QStringList &secrets)
{
    return QStringLiteral("page console %1 %2:%3: %4")
        .arg(level, clean(sourceId, secrets), QString::number(lineNumber), clean(message, secrets));
}

} // namespace pageconsole
