#include "settingsfile.h"

#include "privatefile.h"

#include <QFileInfo>

namespace rdp {

namespace {

// "name:type:value": the name a letter, then letters, digits, space, "_", "." or "-"; the type i,
// s or b; no control character but the tab in the value. By hand, not a pattern: a pattern's first
// compile is most of what the first client start spends here.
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

QString writeSettingsCopy(const QString &savedPath)
{
    return writeSettingsCopy(savedPath, readSavedFile(savedPath));
}

QString writeSettingsCopy(const QString &savedPath, const QByteArray &content)
{
    return writeSettingsCopy(savedPath, content, PrivateFile());
}

PrivateFile reserveSettingsCopy(const QString &savedPath)
{
    const QFileInfo info(savedPath);
    // A name of its own per start, so that two clients on one saved file never remove each other's
    // copy.
    return PrivateFile(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                           QLatin1Char('-'),
                       QStringLiteral(".rdp"));
}

QString writeSettingsCopy(const QString &savedPath, const QByteArray &content, PrivateFile reserved)
{
    PrivateFile copy = reserved.isOpen() ? std::move(reserved) : reserveSettingsCopy(savedPath);
    return copy.fill(settingsLinesOnly(content));
}

} // namespace rdp
