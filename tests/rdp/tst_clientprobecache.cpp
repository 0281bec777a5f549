/*
 * Checks that what a client program says about its version and options is kept in a JSON file and
 * believed later only while it still fits the program on disk. Shell scripts serve as the client
 * and write down every question put to them, so the length of that record tells a remembered
 * answer from a fresh one. Some cases drive ClientProbe and wait for its learned signal; others
 * call store and lookup on ClientProbeCache directly, with a ProgramStamp taken from the program
 * being stored. Each case and data row works in a folder of its own, so no record or cache carries
 * over.
 */
#include "clientprobe.h"
#include "clientprobecache.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using rdpclient::ClientInfo;
using rdpclient::ClientProbeCache;
using rdpclient::ProgramStamp;

namespace {
// A file that cannot be opened reads the same as an empty one, so asked() gives an empty list as
// long as no client was started.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Truncating keeps the same file and inode, which the "same size" row below relies on. A failed
// QVERIFY here marks the test as failed but returns from this helper only; the caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    // The owner's execute bit lets a script written here be started as a program.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
// A client that answers both questions and notes each one it was asked in `asked`.
QByteArray answeringClient(const QString &asked, const QByteArray &version = "3.10.3")
{
    // The record is appended to, so questions of several runs add up in order. The path stands
    // between single quotes in the script and must not hold one itself. Any question but /version
    // falls through to the printf, which lists three options.
    return "#!/bin/sh\necho \"$1\" >> '" + asked.toUtf8() +
           "'\n"
           "if [ \"$1\" = /version ]; then echo 'This is FreeRDP version " +
           version +
           " (stand-in)'; exit 0; fi\n"
           "printf '    /gateway:<g>  x\\n    +window-drag  x\\n    /size:<s>  x\\n'\n";
}
// An answer the cache agrees to keep: it has a version, and its options come from the help text.
// Cases that need a flawed answer start from this one and change single fields. It names two
// options where the script above lists three, so the two sources can be told apart.
ClientInfo completeInfo(const QString &program)
{
    ClientInfo info;
    info.program = program;
    info.version = QStringLiteral("3.10.3");
    info.majorVersion = 3;
    info.offered = {QStringLiteral("gateway"), QStringLiteral("window-drag")};
    info.optionsFromHelp = true;
    return info;
}
// A file's times move with the kernel's coarse clock, a few milliseconds a step: a change within
// one step would look like none.
void nextClockStep()
{
    QThread::msleep(25);
}
// Changes one part of the stored file and writes it back as well-formed JSON, so a refused lookup
// is due to the edit and not to broken text. A missing or unparsable file gives an empty object,
// which the check catches before anything is edited.
void editCache(const QString &file, const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject doc = QJsonDocument::fromJson(readAll(file)).object();
    QVERIFY(!doc.isEmpty());
    edit(doc);
    writeFile(file, QJsonDocument(doc).toJson());
}
void editEntry(const QString &file, const QString &program,
               const std::function<void(QJsonObject &)> &edit)
{
    // value() hands out copies, so the changed entry must be put back into clients and clients
    // back into the document. Without either insert the edit would be lost and the lookup would
    // meet the file as it was stored.
    editCache(file, [&](QJsonObject &doc) {
        QJsonObject clients = doc.value("clients").toObject();
        QJsonObject entry = clients.value(program).toObject();
        edit(entry);
        clients.insert(program, entry);
        doc.insert("clients", clients);
    });
}
} // namespace

class TestClientProbeCache : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    int serial = 0;
    // A fresh folder for each case: its program, its cache and its record of questions.
    QString folder;
    // init() does not make the "cache" folder, so a store that succeeds has to make it.
    QString cacheFile() const { return folder + "/cache/client-probe.json"; }
    QString askedFile() const { return folder + "/asked"; }
    QStringList asked() const
    {
        // Each question ends with a line feed, so "/version\n/help\n" splits into three parts with
        // an empty last one; skipping that gives the 2 the cases count on.
        return QString::fromUtf8(readAll(askedFile())).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void init()
    {
        // Runs before each data row as well as each plain case, which is why the folder comes from
        // a counter and not from the name of the test.
        folder = dir.filePath(QString::number(++serial));
        QVERIFY(QDir().mkpath(folder));
    }

    void aLaterRunKnowsTheClientWithoutAsking()
    {
        const QString program = folder + "/xfreerdp3";
        writeFile(program, answeringClient(askedFile()));
        {
            // The inner block ends the first probe before the second is made, so the cache file is
            // the only thing that can pass the answer on.
            ClientProbe first(nullptr, cacheFile());
            QSignalSpy learned(&first, &ClientProbe::learned);
            first.learn(program);
            QTRY_COMPARE_WITH_TIMEOUT(learned.size(), 1, 10000);
            QCOMPARE(asked(), QStringList({"/version", "/help"}));
        }
        ClientProbe second(nullptr, cacheFile());
        // The spy must be connected before learn(), because with a cached answer the signal is
        // sent inside that call; a spy made afterwards would count 0.
        QSignalSpy learned(&second, &ClientProbe::learned);
        second.learn(program);
        // Known within the call: nothing was started for it.
        QCOMPARE(learned.size(), 1);
        QVERIFY(second.knows(program));
        QCOMPARE(asked().size(), 2);
        const ClientInfo info = second.info(program);
        QCOMPARE(info.program, program);
        QCOMPARE(info.version, QStringLiteral("3.10.3"));
        QCOMPARE(info.majorVersion, 3);
        // The names come without their leading sign and without the value: "/gateway:<g>" becomes
        // "gateway" and "+window-drag" becomes "window-drag".
        QCOMPARE(info.offered, QSet<QString>({"gateway", "window-drag", "size"}));
        QVERIFY(info.optionsFromHelp);
    }

    void aProbeWithoutCacheAsksEveryRun()
    {
        const QString program = folder + "/xfreerdp3";
        writeFile(program, answeringClient(askedFile()));
        for (int run = 1; run <= 2; ++run) {
            ClientProbe probe;
            QSignalSpy learned(&probe, &ClientProbe::learned);
            probe.learn(program);
            QTRY_COMPARE_WITH_TIMEOUT(learned.size(), 1, 10000);
            // Both runs write to the same record, so the expected count is 2 after the first run
            // and 4 after the second.
            QCOMPARE(asked().size(), 2 * run);
        }
    }

    void anUpgradedClientIsAskedAgain()
    {
        const QString program = folder + "/xfreerdp3";
        writeFile(program, answeringClient(askedFile(), "3.10.3"));
        // The cache is filled by hand with the stamp of the first script. Both version texts are
        // six characters long, so the rewritten script has the same size and inode; its times have
        // to give the change away, hence the clock step before the second write.
        ClientProbeCache(cacheFile()).store(completeInfo(program), ProgramStamp::of(program));
        nextClockStep();
        writeFile(program, answeringClient(askedFile(), "3.15.0"));
        ClientProbe probe(nullptr, cacheFile());
        QSignalSpy learned(&probe, &ClientProbe::learned);
        probe.learn(program);
        QTRY_COMPARE_WITH_TIMEOUT(learned.size(), 1, 10000);
        QCOMPARE(probe.info(program).version, QStringLiteral("3.15.0"));
        // And what it said now is what the next run finds.
        QCOMPARE(ClientProbeCache(cacheFile()).lookup(program).value_or(ClientInfo()).version,
                 QStringLiteral("3.15.0"));
    }

    // The first four rows change the program, the next three the cache file as a whole and the
    // last three a single entry in it. Each one alone must be enough for the lookup to find
    // nothing.
    void keptAnswerNoLongerHolds_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("program rewritten, other size") << "rewrite";
        QTest::newRow("program rewritten, same size, old time put back") << "same size";
        QTest::newRow("program removed") << "remove";
        QTest::newRow("link switched to another file") << "relink";
        QTest::newRow("cache not JSON") << "garble";
        QTest::newRow("cache of another format") << "format";
        QTest::newRow("cache written by another build") << "build";
        QTest::newRow("odd option name") << "option";
        QTest::newRow("no version") << "version";
        QTest::newRow("no options") << "options";
    }
    void keptAnswerNoLongerHolds()
    {
        QFETCH(QString, change);
        const QString program = folder + "/xfreerdp3";
        const QString real = folder + "/xfreerdp3-a";
        writeFile(real, "#!/bin/sh\necho a\n");
        // The program is a symbolic link, so changes to the file behind it must be noticed through
        // the link.
        QVERIFY(QFile::link(real, program));
        const ClientProbeCache cache(cacheFile());
        cache.store(completeInfo(program), ProgramStamp::of(program));
        // Without this check the last line of the test would also pass for a store that had kept
        // nothing. The same cache object is asked again after the change, so lookup() may not lean
        // on what it found here.
        QVERIFY2(cache.lookup(program).has_value(), "the stored answer is not found at all");
        nextClockStep();

        if (change == "rewrite") {
            writeFile(real, "#!/bin/sh\necho a longer one\n");
        } else if (change == "same size") {
            // "echo a" and "echo b" are equally long, and the file is rewritten in place. With the
            // modification time put back, what still differs is the content and the change time,
            // which the system sets by itself and setFileTime() does not restore.
            const QDateTime modified = QFileInfo(real).lastModified();
            writeFile(real, "#!/bin/sh\necho b\n");
            QFile f(real);
            // Setting the time needs an open file, and ReadWrite opens it without emptying it as
            // WriteOnly would.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
            f.close();
            QCOMPARE(QFileInfo(real).lastModified(), modified);
        } else if (change == "remove") {
            QVERIFY(QFile::remove(real));
        } else if (change == "relink") {
            // The same content and time: only the file itself differs.
            const QString other = folder + "/xfreerdp3-b";
            QVERIFY(QFile::copy(real, other));
            QFile f(other);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(
                f.setFileTime(QFileInfo(real).lastModified(), QFileDevice::FileModificationTime));
            f.close();
            // QFile::link() does not replace an existing name, so the old link has to go first.
            QVERIFY(QFile::remove(program));
            QVERIFY(QFile::link(folder + "/xfreerdp3-b", program));
        } else if (change == "garble") {
            QByteArray text = readAll(cacheFile());
            // This spoils the JSON as long as the file ends in its closing brace; after a trailing
            // line feed the shortened text would still parse.
            text.chop(1);
            writeFile(cacheFile(), text);
        } else if (change == "format") {
            editCache(cacheFile(), [](QJsonObject &doc) { doc.insert("format", 2); });
        } else if (change == "build") {
            editCache(cacheFile(), [](QJsonObject &doc) {
                QJsonObject by = doc.value("by").toObject();
                by.insert("size", by.value("size").toDouble() + 1);
                doc.insert("by", by);
            });
        } else if (change == "option") {
            editEntry(cacheFile(), program, [](QJsonObject &entry) {
                // One plain name stands next to the odd one: the whole entry is refused, not just
                // the name that does not fit.
                entry.insert("options", QJsonArray{"gateway", "size; rm -rf ~"});
            });
        } else if (change == "version") {
            editEntry(cacheFile(), program,
                      [](QJsonObject &entry) { entry.insert("version", "unknown"); });
        } else if (change == "options") {
            editEntry(cacheFile(), program,
                      [](QJsonObject &entry) { entry.insert("options", QJsonArray()); });
        }
        QVERIFY(!cache.lookup(program).has_value());
    }

    void incompleteAnswersAreNotKept_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("fromHelp");
        // FreeRDP 2 without a display says neither; its options are then the version's list.
        QTest::newRow("version unknown") << QString() << true;
        QTest::newRow("options from the known list") << QStringLiteral("2.11.7") << false;
    }
    void incompleteAnswersAreNotKept()
    {
        QFETCH(QString, version);
        QFETCH(bool, fromHelp);
        const QString program = folder + "/xfreerdp";
        writeFile(program, "#!/bin/sh\n");
        // Each row spoils one thing: the first has no version but options from the help, the
        // second a version but options from elsewhere. Either lack must be enough to keep the
        // answer out.
        ClientInfo info = completeInfo(program);
        info.version = version;
        info.majorVersion = 2;
        info.optionsFromHelp = fromHelp;
        const ClientProbeCache cache(cacheFile());
        cache.store(info, ProgramStamp::of(program));
        QVERIFY(!cache.lookup(program).has_value());
        // A complete answer for the same file is kept, so it was the answer that was left out.
        cache.store(completeInfo(program), ProgramStamp::of(program));
        QVERIFY(cache.lookup(program).has_value());
    }

    void aClientReplacedWhileItAnsweredIsAskedAgain()
    {
        // An upgrade lands between the two questions: the answers may be the old file's.
        const QString program = folder + "/xfreerdp3";
        const QString next = folder + "/xfreerdp3-next";
        writeFile(next, answeringClient(askedFile()));
        QByteArray first = answeringClient(askedFile());
        // The link is switched just before the help text is printed, after /version was answered.
        // The running shell goes on with the old file and still finishes its answer, so both
        // questions succeed although the program is now another file.
        first.replace("printf '    /gateway", "ln -sf '" + next.toUtf8() + "' '" +
                                                  program.toUtf8() + "'\nprintf '    /gateway");
        writeFile(folder + "/xfreerdp3-old", first);
        QVERIFY(QFile::link(folder + "/xfreerdp3-old", program));
        // Run 1 asks the old file and must not keep the answers, so run 2 asks again and the
        // record grows from 2 to 4. The second file does not switch the link, so its answers can
        // be kept.
        for (int run = 1; run <= 2; ++run) {
            ClientProbe probe(nullptr, cacheFile());
            QSignalSpy learned(&probe, &ClientProbe::learned);
            probe.learn(program);
            QTRY_COMPARE_WITH_TIMEOUT(learned.size(), 1, 10000);
            QCOMPARE(asked().size(), 2 * run);
        }
        QCOMPARE(QFileInfo(program).canonicalFilePath(), next);
        // The file asked in the second run is the one now there, and a third run believes it.
        ClientProbe third(nullptr, cacheFile());
        third.learn(program);
        QVERIFY(third.knows(program));
        QCOMPARE(asked().size(), 4);
    }

    void installedProgramsStayAndRemovedOnesGo()
    {
        const QString kept = folder + "/xfreerdp";
        const QString removed = folder + "/wlfreerdp";
        const QString added = folder + "/xfreerdp3";
        for (const QString &p : {kept, removed, added})
            writeFile(p, "#!/bin/sh\n");
        const ClientProbeCache cache(cacheFile());
        cache.store(completeInfo(kept), ProgramStamp::of(kept));
        cache.store(completeInfo(removed), ProgramStamp::of(removed));
        QVERIFY(QFile::remove(removed));
        // Nothing else touches the cache after the removal, so it is this store that must drop the
        // entry of the missing program while leaving the one for the installed program alone.
        cache.store(completeInfo(added), ProgramStamp::of(added));
        QVERIFY(cache.lookup(kept).has_value());
        QVERIFY(cache.lookup(added).has_value());
        const QJsonObject clients =
            QJsonDocument::fromJson(readAll(cacheFile())).object().value("clients").toObject();
        // keys() comes sorted, so the expected list must be too: "xfreerdp" goes before the longer
        // "xfreerdp3".
        QCOMPARE(clients.keys(), QStringList({kept, added}));
    }

    void noCacheFileKeepsNothing()
    {
        const QString program = folder + "/xfreerdp3";
        writeFile(program, "#!/bin/sh\n");
        // With round brackets this line would declare a function taking a function, not an object
        // with an empty path.
        const ClientProbeCache cache{QString()};
        cache.store(completeInfo(program), ProgramStamp::of(program));
        QVERIFY(!cache.lookup(program).has_value());
        QVERIFY(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries) ==
                QStringList{"xfreerdp3"});
    }
};

// The probes need an event loop for their processes and signals but no display, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestClientProbeCache)
#include "tst_clientprobecache.moc"
