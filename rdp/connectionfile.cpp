#include "connectionfile.h"

#include "privatefile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstdlib>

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

// By hand, not a pattern: a pattern's first compile is most of what the first client start spends
// here.
bool isSettingLine(QStringView line)
{
    const auto letter = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    };
    const auto nameChar = [&letter](QChar c) {
        return letter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               c == QLatin1Char(' ') || c == QLatin1Char('_') || c == QLatin1Char('.') ||
               c == QLatin1Char('-');
    };
    const int size = line.size();
    if (size == 0 || !letter(line[0]))
        return false;
    int i = 1;
    while (i < size && nameChar(line[i]))
        ++i;
    if (i + 2 >= size || line[i] != QLatin1Char(':') || line[i + 2] != QLatin1Char(':'))
        return false;
    const QChar type = line[i + 1];
    if (type != QLatin1Char('i') && type != QLatin1Char('s') && type != QLatin1Char('b'))
        return false;
    for (i += 3; i < size; ++i) {
        const ushort c = line[i].unicode();
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

namespace {

// Each line in turn, its CR dropped, until `take` returns false; nothing after a last line end.
// False when `take` stopped it.
template <typename Take> bool eachLine(QStringView text, Take take)
{
    int start = 0;
    while (start < text.size()) {
        int end = int(text.indexOf(QLatin1Char('\n'), start));
        if (end < 0)
            end = int(text.size());
        QStringView line = text.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!take(line))
            return false;
        start = end + 1;
    }
    return true;
}

QStringList keptLines(const QString &text)
{
    QStringList kept;
    eachLine(text, [&kept](QStringView line) {
        if (isSettingLine(line))
            kept << line.toString();
        return true;
    });
    return kept;
}

// The text as settingsLinesOnly reads it: UTF-16 after its mark, otherwise byte for byte.
QString textOf(const QByteArray &content)
{
    if (content.startsWith("\xff\xfe"))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(content.constData() + 2),
                                  (content.size() - 2) / 2);
    // The length given: Qt 5 stops a QByteArray's conversion at its first zero byte.
    const int skip = content.startsWith("\xef\xbb\xbf") ? 3 : 0;
    return QString::fromLatin1(content.constData() + skip, content.size() - skip);
}

} // namespace

ConnectionFile::ConnectionFile(const QByteArray &text)
{
    // A UTF-8 mark is no part of the first line's name.
    int start = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (start < text.size()) {
        int end = text.indexOf('\n', start);
        const bool ended = end >= 0;
        if (!ended)
            end = text.size();
        QByteArray line = text.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!isSettingLine(QString::fromLatin1(line)))
            continue;
        // A setting line has its name up to the first ":", then one letter of type and ":".
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).toLower();
        const char type = line[colon + 1];
        const QByteArray value = line.mid(colon + 3);
        if (type == 's') {
            m_texts.insert(name, {value, ended});
        } else if (type == 'i') {
            // As FreeRDP: strtol of any base, what follows the number ignored; a line that does
            // not read leaves an earlier value of the name as it was.
            errno = 0;
            char *rest = nullptr;
            const long number = std::strtol(value.constData(), &rest, 0);
            if (errno == 0 && rest != value.constData() && number >= INT_MIN && number <= INT_MAX)
                m_integers.insert(name, int(number));
        }
    }
}

QByteArray ConnectionFile::text(const char *name) const
{
    const auto it = m_texts.constFind(QByteArray(name).toLower());
    return it == m_texts.constEnd() || !it->ended ? QByteArray() : it->value;
}

std::optional<int> ConnectionFile::integer(const char *name) const
{
    const auto it = m_integers.constFind(QByteArray(name).toLower());
    if (it == m_integers.constEnd())
        return std::nullopt;
    return *it;
}

bool ConnectionFile::flag(const char *name) const
{
    return integer(name) == 1;
}

bool holdsOnlySettings(const QByteArray &content)
{
    // A half character at the end would reach the client as it is, and the copy drops it.
    if (content.isEmpty() || (content.startsWith("\xff\xfe") && content.size() % 2 != 0))
        return false;
    const QString text = textOf(content);
    return !text.isEmpty() && eachLine(text, [](QStringView line) { return isSettingLine(line); });
}

QByteArray settingsLinesOnly(const QByteArray &content)
{
    if (content.startsWith("\xff\xfe")) {
        const QStringList kept = keptLines(textOf(content));
        if (kept.isEmpty())
            return QByteArray();
        const QString out = kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        QByteArray bytes("\xff\xfe");
        for (const QChar c : out) {
            bytes += char(c.unicode() & 0xff);
            bytes += char(c.unicode() >> 8);
        }
        return bytes;
    }
    const bool bom = content.startsWith("\xef\xbb\xbf");
    // Byte for byte otherwise: Latin-1 keeps every byte as it was.
    const QStringList kept = keptLines(textOf(content));
    if (kept.isEmpty())
        return QByteArray();
    return (bom ? QByteArray("\xef\xbb\xbf") : QByteArray()) +
           kept.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

QByteArray readSavedFile(const QString &savedPath)
{
    return readWholeFile(savedPath);
}

QString writeSettingsCopy(const QString &savedPath, const QByteArray &content)
{
    const QFileInfo info(savedPath);
    // A name of its own per start, so that two clients on one saved file never remove each other's
    // copy.
    return createPrivateFile(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                                 QLatin1Char('-'),
                             QStringLiteral(".rdp"), settingsLinesOnly(content));
}

} // namespace rdp
