#include "settingsfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace rdp {

namespace {

bool isSettingLine(const QString &line)
{
    static const QRegularExpression setting(
        QStringLiteral("^[A-Za-z][A-Za-z0-9 _.-]*:[isb]:[^\\x00-\\x08\\x0a-\\x1f\\x7f]*$"));
    return setting.match(line).hasMatch();
}

QStringList keptLines(const QString &text)
{
    QStringList kept;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (isSettingLine(line))
            kept << line;
    }
    return kept;
}

} // namespace

QByteArray settingsLinesOnly(const QByteArray &content)
{
    if (content.startsWith("\xff\xfe")) {
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(content.constData() + 2), (content.size() - 2) / 2);
        const QStringList kept = keptLines(text);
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
    const QStringList kept = keptLines(QString::fromLatin1(content.mid(bom ? 3 : 0)));
    if (kept.isEmpty())
        return QByteArray();
    return (bom ? QByteArray("\xef\xbb\xbf") : QByteArray()) +
           kept.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

QString writeSettingsCopy(const QString &savedPath)
{
    QFile saved(savedPath);
    QByteArray content;
    if (saved.open(QIODevice::ReadOnly))
        content = saved.readAll();
    const QFileInfo info(savedPath);
    // A name of its own per start (made 0600 and exclusively), so that two clients on one saved
    // file never remove each other's copy.
    QTemporaryFile copy(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                        QStringLiteral("-XXXXXX.rdp"));
    copy.setAutoRemove(false);
    if (!copy.open())
        return QString();
    const QByteArray kept = settingsLinesOnly(content);
    if (copy.write(kept) != kept.size() || !copy.flush()) {
        copy.remove();
        return QString();
    }
    return copy.fileName();
}

} // namespace rdp
