/*
 * Checks how the content of a saved connection file is filtered down to setting lines of the form
 * name:type:value before a client gets to read it. A table of byte strings and a folder of sample
 * files go through two functions: one returns the lines that stay, the other says whether the file
 * as it stands holds nothing else. UTF-16 input has a test of its own, and the last test writes a
 * filtered copy to disk and looks at its content, its permissions and the untouched source.
 */
#include "clientexit.h"
#include "clientlauncher.h"
#include "clientprobe.h"
#include "clientprompter.h"
#include "clienttest.h"
#include "connectionfile.h"
#include "freerdprequired.h"
#include "rdpclient.h"
#include "sessionprocess.h"
#include "settings.h"
#include "standinclient.h"
#include "testhelpers.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clienttest;

class TestConnectionFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    CaseFixture cases;

private slots:
    void initTestCase() { resetTestSettings(); }
    // Qt Test calls init() and cleanup() around each test function, and around each row of a
    // data-driven one, so the fixture begins and ends once per row of settingsLines().
    // initTestCase() runs once, before the first of them.
    void init() { cases.begin(); }
    void cleanup() { cases.end(); }

    void settingsLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<bool>("whole"); // nothing left out: the client may read the file itself
        QTest::newRow("settings stay")
            << QByteArray("full address:s:desk:3389\r\nscreen mode id:i:2\r\nusername:s:a b\r\n")
            << QByteArray("full address:s:desk:3389\r\nscreen mode id:i:2\r\nusername:s:a b\r\n")
            << true;
        // Leading spaces do not save an option line: the indented one goes like the others.
        QTest::newRow("option lines go")
            << QByteArray("full address:s:desk\r\n/drive:everything,/\r\n"
                          "/action-script:/home/other/run\r\n  /drive:x,/\r\n+clipboard\r\n")
            << QByteArray("full address:s:desk\r\n") << false;
        // An empty value is fine as long as both colons are there, so gatewaypassword:s: stays
        // while bar:s, with one colon, goes.
        QTest::newRow("no type, wrong type, no value separator")
            << QByteArray("full address:desk\r\nfoo:x:1\r\nbar:s\r\ngatewaypassword:s:\r\n")
            << QByteArray("gatewaypassword:s:\r\n") << false;
        // The result has CR LF breaks whatever the input used, and a missing last break is added.
        // The file still counts as whole, so that answer cannot be a byte comparison with the
        // filtered result.
        QTest::newRow("binary and last line without break")
            << QByteArray("password 51:b:01000000D08C\nkdcproxyname:s:kdc")
            << QByteArray("password 51:b:01000000D08C\r\nkdcproxyname:s:kdc\r\n") << true;
        // The whole line goes, not just the offending character. A tab is the control character
        // that a value may hold.
        QTest::newRow("control characters in a value")
            << QByteArray("username:s:a\x1b[2Jb\r\ndomain:s:d\tx\r\n")
            << QByteArray("domain:s:d\tx\r\n") << false;
        // The mark stays at the front and is not taken for the start of the first name, which has
        // to begin with a letter.
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xef\xbb\xbf"
                          "username:s:\xc3\xa9mile\r\n/drive:a,/\r\n")
            << QByteArray("\xef\xbb\xbf"
                          "username:s:\xc3\xa9mile\r\n")
            << false;
        // After the first letter, digits, spaces, underscores, dots and hyphens are allowed. In
        // na:me:s:a the name ends at the first colon, which leaves "me" as an invalid type.
        QTest::newRow("name not starting with a letter, or with a foreign character")
            << QByteArray("1st:s:a\r\n_x:s:a\r\nna@me:s:a\r\nna:me:s:a\r\nok 2_.-x:i:1\r\n")
            << QByteArray("ok 2_.-x:i:1\r\n") << false;
        QTest::newRow("type not i, s or b, or not one letter")
            << QByteArray("a:S:1\r\nb:ss:1\r\nc::s:1\r\nd:x:1\r\ne:b:\r\n")
            << QByteArray("e:b:\r\n") << false;
        // Bytes from 0x80 up pass, even where they are not valid UTF-8; 0x7f does not. A carriage
        // return is part of the line break only directly before the line feed.
        QTest::newRow("DEL or a carriage return in a value")
            << QByteArray("a:s:x\x7fy\r\nb:s:x\ry\r\nd:s:x~\x80y\r\n")
            << QByteArray("d:s:x~\x80y\r\n") << false;
        // A zero byte spoils its own line only; the settings after it stay.
        QTest::newRow("zero byte") << QByteArray("a:s:x\r\nb:s:x\0y\r\nc:s:z\r\n", 23)
                                   << QByteArray("a:s:x\r\nc:s:z\r\n") << false;
        QTest::newRow("UTF-8 with byte-order mark, settings alone")
            << QByteArray("\xef\xbb\xbf"
                          "username:s:\xc3\xa9mile\r\n")
            << QByteArray("\xef\xbb\xbf"
                          "username:s:\xc3\xa9mile\r\n")
            << true;
        // No setting is lost here, yet the blank line alone makes the file not whole.
        QTest::newRow("blank line between settings")
            << QByteArray("a:s:x\r\n\r\nb:s:y\r\n") << QByteArray("a:s:x\r\nb:s:y\r\n") << false;
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
        QTest::newRow("nothing") << QByteArray("/drive:a,/\r\n") << QByteArray() << false;
    }
    void settingsLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, kept);
        QFETCH(bool, whole);
        QCOMPARE(rdp::settingsLinesOnly(file), kept);
        QCOMPARE(rdp::holdsOnlySettings(file), whole);
    }

    void realFilesKeepEverySetting()
    {
        // Files as real deployments hand them out: nothing of theirs is taken for an option.
        const QString corpus = QFINDTESTDATA("corpus/real");
        const QStringList files = QDir(corpus).entryList({QStringLiteral("*.rdp")}, QDir::Files);
        // Without a minimum, a corpus folder that is empty or not found would let the loop pass
        // having checked nothing.
        QVERIFY(files.size() >= 5);
        for (const QString &name : files) {
            const QByteArray content = readAll(corpus + QLatin1Char('/') + name);
            const bool utf16 = content.startsWith("\xff\xfe");
            // Decodes and trims the lines so that only their text is compared, not their breaks.
            // For UTF-16 the two mark bytes are skipped and the rest is halved, as fromUtf16()
            // counts code units: 102 bytes make 50.
            const auto lines = [utf16](const QByteArray &bytes) {
                const QString text = utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(
                                                                    bytes.constData() + 2),
                                                                (bytes.size() - 2) / 2)
                                           : QString::fromUtf8(bytes);
                QStringList out;
                for (const QString &l : text.split(QLatin1Char('\n')))
                    if (!l.trimmed().isEmpty())
                        out << l.trimmed();
                return out;
            };
            QCOMPARE(lines(rdp::settingsLinesOnly(content)), lines(content));
            QVERIFY2(rdp::holdsOnlySettings(content), qPrintable(name));
        }
    }

    void settingsLinesInUtf16()
    {
        const auto utf16 = [](const QString &text) {
            // Little-endian, low byte first, to match the mark: 桌 is U+684C and becomes 4c 68.
            QByteArray out("\xff\xfe");
            for (const QChar c : text)
                out += char(c.unicode() & 0xff), out += char(c.unicode() >> 8);
            return out;
        };
        const QByteArray mixed =
            utf16(QStringLiteral("full address:s:桌面\r\n/drive:x,/\r\naudiomode:i:1"));
        // The last setting had no break in the input; the one added must be two UTF-16 units as
        // well.
        const QByteArray kept = utf16(QStringLiteral("full address:s:桌面\r\naudiomode:i:1\r\n"));
        QCOMPARE(rdp::settingsLinesOnly(mixed), kept);
        QVERIFY(!rdp::holdsOnlySettings(mixed));
        QVERIFY(rdp::holdsOnlySettings(kept));
        // Half a character at the end, which the copy would leave out.
        QVERIFY(!rdp::holdsOnlySettings(kept + 'a'));
    }

    void theCopyIsPrivate()
    {
        const QString saved = writeRdp(dir, "full address:s:desk\r\n/drive:all,/\r\n");
        const QString copy = rdp::writeSettingsCopy(saved, readAll(saved));
        QVERIFY(!copy.isEmpty());
        // 0x0077 covers the read, write and execute bits of group and others; none may be set, as
        // the file can hold credentials.
        QCOMPARE(QFileInfo(copy).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(readAll(copy), QByteArray("full address:s:desk\r\n"));
        // The source must keep its option line: filtering happens in the copy alone.
        QCOMPARE(readAll(saved), QByteArray("full address:s:desk\r\n/drive:all,/\r\n"));
        QFile::remove(copy);
    }
};

// Starts the tests with an application object in place. The moc file is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestConnectionFile)
#include "tst_connectionfile.moc"
