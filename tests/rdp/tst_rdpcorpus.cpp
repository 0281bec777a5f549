// Real connection files (tests/rdp/corpus/real, sources in SOURCES.md): what each one gives for
// FreeRDP 2 and FreeRDP 3, written out by hand, and whether the installed clients accept it.
#include "clientarguments.h"
#include "freerdp3parser.h"
#include "freerdpclientrun.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString kCorpus = QStringLiteral(SKYLOFT_REAL_CORPUS);
// The files ask for up to 2560 x 1440.
const QSize kScreen(1280, 800);

const QStringList kTail2 = {"/f",           "-window-drag",  "-offscreen-cache",
                            "-glyph-cache", "-bitmap-cache", "/rfx"};
const QStringList kTail3 = {"/f", "-window-drag", "/cache:offscreen:off,glyph:off,bitmap:off",
                            "/rfx"};

// None of the files turns reconnection off.
const QStringList kReconnect = {"+auto-reconnect", "/auto-reconnect-max-retries:5"};

rdp::ClientOptions fileOptions(const QString &name)
{
    const QByteArray head = rdp::readFileHead(kCorpus + QLatin1Char('/') + name);
    return rdp::clientOptions(rdp::ConnectionFile(rdp::searchableText(head)), kScreen);
}
QStringList argumentsFor(const rdp::ClientOptions &options, int major, int minor)
{
    rdp::ClientKind client;
    client.major = major;
    client.minor = minor;
    return rdp::clientArguments(QStringLiteral("f.rdp"), options, client).arguments.mid(1);
}

// What the launcher does before a start: options the client does not list in its /help are left
// out (Debian's FreeRDP 2.11, for one, is built without /multimedia).
QStringList offeredOnly(const QString &program, const QStringList &options, QStringList *dropped)
{
    // FreeRDP 2 opens the display before it answers; on a busy machine that can fail, and the
    // answer is then empty. A help that names no server option is asked for again.
    QString text;
    for (int attempt = 0; attempt < 3 && !text.contains(QLatin1String("/v:")); ++attempt) {
        QProcess help;
        help.setProcessChannelMode(QProcess::MergedChannels);
        help.start(program, {QStringLiteral("/help")});
        if (!help.waitForFinished(30000))
            return options;
        text = QString::fromLocal8Bit(help.readAll());
    }
    QSet<QString> offered;
    static const QRegularExpression line(QStringLiteral("^\\s{2,}[/+-]([A-Za-z0-9][A-Za-z0-9-]*)"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(text);
    while (it.hasNext())
        offered.insert(it.next().captured(1));
    static const QRegularExpression name(QStringLiteral("^[/+-]([A-Za-z0-9][A-Za-z0-9-]*)"));
    QStringList kept;
    for (const QString &o : options) {
        if (offered.contains(name.match(o).captured(1)))
            kept << o;
        else
            *dropped << o;
    }
    return kept;
}

bool missingFailsInCi(const QString &what)
{
    if (freerdpMustBeThere(3)) {
        qWarning().noquote() << what;
        return true;
    }
    return false;
}
} // namespace

class TestRdpCorpus : public QObject
{
    Q_OBJECT

private slots:
    void eachFileHasItsExpectation()
    {
        QStringList files = QDir(kCorpus).entryList({QStringLiteral("*.rdp")}, QDir::Files);
        QStringList rows;
        for (const auto &r : expectations())
            rows << r.file;
        files.sort();
        rows.sort();
        QCOMPARE(files, rows);
    }

    void translate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("freerdp2");
        QTest::addColumn<QStringList>("freerdp3");
        for (const auto &r : expectations())
            QTest::newRow(qPrintable(r.file)) << r.file << r.freerdp2 << r.freerdp3;
    }
    void translate()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, freerdp2);
        QFETCH(QStringList, freerdp3);
        const rdp::ClientOptions options = fileOptions(file);
        QCOMPARE(argumentsFor(options, 2, 11), freerdp2 + kReconnect);
        QCOMPARE(argumentsFor(options, 3, 10), freerdp3 + kReconnect);
        // Nothing to escape in these files.
        QCOMPARE(argumentsFor(options, 3, 17), freerdp3 + kReconnect);
    }

    // The FreeRDP 3 parser reads each file's options without an error, and the gateway host the
    // file names.
    void freerdp3LibraryReadsEachFile_data() { translate_data(); }
    void freerdp3LibraryReadsEachFile()
    {
        QFETCH(QString, file);
        FreeRdp3Parser parser;
        if (!parser.isLoaded()) {
            if (missingFailsInCi("FreeRDP 3 client library missing: " + parser.why()))
                QFAIL("FreeRDP 3 client library missing");
            QSKIP("FreeRDP 3 client library not installed");
        }
        const rdp::ClientOptions options = fileOptions(file);
        QCOMPARE(parser.parse(argumentsFor(options, 3, parser.minorVersion())), 0);
        const QString host = options.gateway.host.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(parser.flag("GatewayEnabled"), !host.isEmpty());
        if (!host.isEmpty())
            QCOMPARE(parser.text("GatewayHostname"), host);
    }

    // The real client programs, started with each file's options against a closed port on this
    // machine (the gateway too), get past their option parsing to the connection.
    void realClientAcceptsEveryFile_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("major");
        QTest::newRow("FreeRDP 2") << "xfreerdp" << 2;
        QTest::newRow("FreeRDP 3") << "xfreerdp3" << 3;
    }
    void realClientAcceptsEveryFile()
    {
        QFETCH(QString, program);
        QFETCH(int, major);
        const freerdptest::Client client = freerdptest::findClient(program, major);
        FREERDPTEST_REQUIRE(client);
        const freerdptest::ClosedPort port;
        const QString closed = port.address();
        QVERIFY(!closed.isEmpty());
        for (const auto &r : expectations()) {
            rdp::ClientOptions options = fileOptions(r.file);
            if (!options.gateway.host.isEmpty())
                options.gateway.host = closed;
            QStringList dropped;
            const QStringList offered =
                offeredOnly(client.path, argumentsFor(options, major, client.minor), &dropped);
            // The dialect is to speak FreeRDP 3 in full; FreeRDP 2 builds differ in /multimedia.
            for (const QString &o : dropped)
                QVERIFY2(major == 2 && o.startsWith(QLatin1String("/multimedia")),
                         qPrintable(program + " does not offer " + o));
            const QString rejected = freerdptest::rejection(client, closed, offered);
            QVERIFY2(rejected.isEmpty(), qPrintable(r.file + ": " + rejected));
        }
    }

private:
    struct Expectation
    {
        QString file;
        QStringList freerdp2, freerdp3;
    };
    static QVector<Expectation> expectations()
    {
        return {
            {"mstsc-saveas-azure-vm.rdp",
             QStringList{"/multimedia:decoder:gstreamer"} + kTail2 + QStringList{"/smart-sizing"},
             QStringList{"+video"} + kTail3 + QStringList{"/smart-sizing"}},
            {"mstsc-saveas-no-address.rdp",
             QStringList{"/multimedia:decoder:gstreamer"} + kTail2 + QStringList{"/smart-sizing"},
             QStringList{"+video"} + kTail3 + QStringList{"/smart-sizing"}},
            {"mstsc-rdgateway.rdp",
             QStringList{"/g:LAB1-W2K8R2-GW.lab1.awake.local", "/multimedia:decoder:gstreamer"} +
                 kTail2 + QStringList{"/smart-sizing"},
             QStringList{"/gateway:g:LAB1-W2K8R2-GW.lab1.awake.local", "+video"} + kTail3 +
                 QStringList{"/smart-sizing"}},
            {"windows365-cloudpc.rdp",
             QStringList{"/g:afdfp-rdgateway-r1.wvd.microsoft.com:443"} + kTail2 +
                 QStringList{"/usb:auto"},
             QStringList{"/gateway:g:afdfp-rdgateway-r1.wvd.microsoft.com:443"} + kTail3 +
                 QStringList{"/usb:auto"}},
            {"azure-portal-vm.rdp", kTail2, kTail3},
            {"avd-msrdc.rdp", QStringList{"/multimedia:decoder:gstreamer", "/multimon"} + kTail2,
             QStringList{"+video", "/multimon"} + kTail3},
        };
    }
};

QTEST_GUILESS_MAIN(TestRdpCorpus)
#include "tst_rdpcorpus.moc"
