#include "privatefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A file that cannot be opened also reads as empty, so callers compare with content that is not
// empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The umask of the test's process, set for one scope.
struct Umask
{
    mode_t old;
    // umask sets the new mask and returns the previous one in a single call. The mask belongs to
    // the whole process, so it must be put back even when a check returns early.
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
};
} // namespace

class TestPrivateFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void readsTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("zero bytes inside") << QByteArray("a\0b\r\nc", 6);
        // One read's worth, then more than one.
        QTest::newRow("16384 bytes") << QByteArray(16383, 'x').append("e");
        QTest::newRow("40000 bytes") << QByteArray(40000, 'x').append("end");
    }
    void readsTheWholeFile()
    {
        QFETCH(QByteArray, content);
        const QString path = dir.filePath(QStringLiteral("saved.rdp"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        QCOMPARE(rdp::readWholeFile(path), content);
    }

    void aMissingFileReadsEmpty()
    {
        QCOMPARE(rdp::readWholeFile(dir.filePath(QStringLiteral("gone.rdp"))), QByteArray());
    }

    // Even where the umask would leave a new file open to everyone.
    void theNewFileIsTheUsersOnly()
    {
        // With no mask to strip bits, the 0600 checked below can only come from createPrivateFile
        // itself.
        Umask open(0);
        const QString path =
            rdp::createPrivateFile(dir.filePath(QStringLiteral("desk-")), ".rdp", "a:s:b\r\n");
        QVERIFY(!path.isEmpty());
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("desk-")));
        QVERIFY(path.endsWith(QLatin1String(".rdp")));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // st_mode also holds the file type, so only the permission bits are compared.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(readAll(path), QByteArray("a:s:b\r\n"));
        QFile::remove(path);
    }

    // Two starts on one saved file each get their own.
    void everyFileIsNew()
    {
        const QString stem = dir.filePath(QStringLiteral("twice-"));
        const QString first = rdp::createPrivateFile(stem, ".rdp", "first");
        const QString second = rdp::createPrivateFile(stem, ".rdp", "second");
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QVERIFY(first != second);
        QCOMPARE(readAll(first), QByteArray("first"));
        QCOMPARE(readAll(second), QByteArray("second"));
        QFile::remove(first);
        QFile::remove(second);
    }

    // A write cut short (here by a file size limit) leaves no partial file behind.
    void aFailedWriteLeavesNothing()
    {
        QTemporaryDir empty;
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that the function can handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // Eight of the 64 bytes fit, so a partial file can really arise. Only the soft limit is
        // lowered, which allows raising it again afterwards.
        small.rlim_cur = 8;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString path = rdp::createPrivateFile(empty.filePath(QStringLiteral("big-")), ".rdp",
                                                    QByteArray(64, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        // Limit and handler are restored before the checks, since a failed QCOMPARE returns at
        // once and later tests would inherit them.
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(path, QString());
        QCOMPARE(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void noFolderNoFile()
    {
        // The folder "none" does not exist, and the call must report failure with an empty path.
        QCOMPARE(rdp::createPrivateFile(dir.filePath(QStringLiteral("none/desk-")), ".rdp", "x"),
                 QString());
    }
};

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_privatefile.moc"
