/*
 * Checks that rdp::clientTrustEnvironment turns a CA file into a folder of hashed certificates and
 * puts it first in SSL_CERT_DIR. initTestCase makes the CAs, server certificates and bundles once
 * with the openssl program, and the later tests only read them from the shared folder. The
 * environment tests look at the returned variables and have openssl verify against the new folder;
 * the store tests cover a folder that must be refused and a CA file that changes. realClientTrusts
 * then starts a shadow server with one of the certificates and connects a real FreeRDP client in
 * the resulting environment.
 */
#include "clienttrust.h"
#include "freerdpclientrun.h"
#include "logcapture.h"

#include "shadowserver.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QtTest>

// The administrator's CAs reach the FreeRDP client: the environment is checked against the
// openssl program's own reading of a hashed directory, and then against the real clients, which
// must take a shadow server's certificate signed by the test CA without a question, and refuse it
// (with /cert:deny, in place of the question) when its CA is not trusted.
class TestClientTrust : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Filled at the end of initTestCase and read by environment_data, which QtTest calls later.
    QString m_defaultCertDir;
    ShadowServer m_shadow;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The openssl program's answer; empty when it failed.
    static QByteArray openssl(const QStringList &arguments)
    {
        // A program that cannot be started, runs past a minute, crashes or exits with another code
        // than 0 gives a null array, and callers test for that with isNull().
        QProcess p;
        p.start(QStringLiteral("openssl"), arguments);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return QByteArray();
        // The added space keeps a success apart from a failure: commands that write only to files
        // print nothing, and would otherwise give an empty answer too. Callers that need the text
        // trim it again.
        return p.readAllStandardOutput().trimmed() + ' ';
    }
    // Makes a self-signed CA in <name>.pem with its key in <name>.key. The key has no passphrase
    // (-nodes), so that openssl can sign with it later without asking for one.
    bool makeCa(const QString &name, const QString &subject)
    {
        return !openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj",
                         subject, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                         "keyUsage=critical,keyCertSign,cRLSign", "-keyout", path(name + ".key"),
                         "-out", path(name + ".pem")})
                    .isNull();
    }
    // A certificate for 127.0.0.1 signed by the CA, in <name>.crt and <name>.key. FreeRDP matches
    // the host against the common name and the DNS names only, so the address is the common name
    // too, unless another is asked for.
    bool makeServer(const QString &name, const QString &ca,
                    const QString &subject = QStringLiteral("/CN=127.0.0.1"))
    {
        // The same file name serves each call, as opening it for writing empties it first.
        QFile ext(path(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n") <
                0)
            return false;
        // Closing writes out what is still buffered; the openssl process below reads the file by
        // name and could otherwise find it empty.
        ext.close();
        // The request must be there before it can be signed, and && keeps that order and stops at
        // the first failure. The extensions are given when signing, because that is where the
        // certificate gets them.
        return !openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", subject, "-keyout",
                         path(name + ".key"), "-out", path(name + ".csr")})
                    .isNull() &&
               !openssl({"x509", "-req", "-in", path(name + ".csr"), "-CA", path(ca + ".pem"),
                         "-CAkey", path(ca + ".key"), "-CAcreateserial", "-days", "30", "-extfile",
                         ext.fileName(), "-out", path(name + ".crt")})
                    .isNull();
    }
    // The hash covers the subject name alone, so caA and caA2, with one name and two keys, have
    // the same one. OpenSSL looks a CA up in a folder by this hash and a number, as in <hash>.0.
    // The result is empty when openssl failed.
    QString subjectHash(const QString &name) const
    {
        return QString::fromLatin1(
            openssl({"x509", "-noout", "-subject_hash", "-in", path(name + ".pem")}).trimmed());
    }
    // The parts are joined in the order given, which lets a bundle put the CA that matters second.
    // A part that cannot be opened, or a short write, gives false.
    bool concatenate(const QString &target, const QStringList &parts)
    {
        QByteArray all;
        for (const QString &part : parts) {
            QFile f(path(part));
            if (!f.open(QIODevice::ReadOnly))
                return false;
            all += f.readAll();
        }
        QFile out(path(target));
        return out.open(QIODevice::WriteOnly) && out.write(all) == all.size();
    }
    // Whether the openssl program finds the server's CA in the directory alone.
    static bool verifiesIn(const QString &dir, const QString &serverCertificate)
    {
        // The two -no options shut out OpenSSL's default file and store. Without them a CA
        // installed on the machine could make the answer true whatever the folder holds. A failed
        // verification ends with a code other than 0, so openssl() returns null.
        return !openssl({"verify", "-no-CAfile", "-no-CAstore", "-CApath", dir, serverCertificate})
                    .isNull();
    }
    static QProcessEnvironment smallEnvironment()
    {
        // Built from nothing instead of from the environment of the test run, so that an
        // SSL_CERT_DIR set on the machine cannot change the results. SSL_CERT_FILE is there to be
        // found again unchanged afterwards.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("SSL_CERT_FILE"), QStringLiteral("/etc/ssl/certs/some.pem"));
        return env;
    }

    // The shadow server with the certificate made as `certificate`.
    bool startShadow(const QString &program, const QString &certificate)
    {
        // Both versions take it from <config>/freerdp/shadow/shadow.{crt,key}.
        const QString config = path(QStringLiteral("shadow-") + certificate);
        // Each certificate has a folder of its own, such as shadow-serverA, which later rows
        // reuse. The copying is skipped when it exists, because QFile::copy does not overwrite and
        // would report a failure the second time.
        const QString dir = config + QStringLiteral("/freerdp/shadow");
        if (!QFileInfo::exists(dir) &&
            !(QDir().mkpath(dir) &&
              QFile::copy(path(certificate + ".crt"), dir + QStringLiteral("/shadow.crt")) &&
              QFile::copy(path(certificate + ".key"), dir + QStringLiteral("/shadow.key"))))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // "Accepted client" comes once the client is past its certificate check.
        env.insert(QStringLiteral("WLOG_LEVEL"), QStringLiteral("DEBUG"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        // The minus turns the server's authentication off, so the made-up user and password in
        // realClientTrusts do not decide the outcome; only the certificate check does.
        return m_shadow.start(program, {QStringLiteral("-auth")}, env);
    }

private slots:
    // The order matters: CAs first, then the servers they sign, then the bundles and the system
    // folder made from the CAs. A failed check here ends the function, and QtTest then runs none
    // of the tests that need these files.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!openssl({"version"}).isNull(), "the openssl program is needed");
        QVERIFY(makeCa(QStringLiteral("caA"), QStringLiteral("/CN=Skyloft Test CA A")));
        // A renewed CA: the same name, another key.
        QVERIFY(makeCa(QStringLiteral("caA2"), QStringLiteral("/CN=Skyloft Test CA A")));
        QVERIFY(makeCa(QStringLiteral("caB"), QStringLiteral("/CN=Skyloft Test CA B")));
        QVERIFY(makeServer(QStringLiteral("serverA"), QStringLiteral("caA")));
        // Its issuer has the same name as that of serverA but another key, so it verifies only
        // where caA2 is present. That shows whether both CAs of one name were stored.
        QVERIFY(makeServer(QStringLiteral("serverA2"), QStringLiteral("caA2")));
        QVERIFY(makeServer(QStringLiteral("serverB"), QStringLiteral("caB")));
        QVERIFY(concatenate(QStringLiteral("bundleBA.pem"), {"caB.pem", "caA.pem"}));
        QVERIFY(concatenate(QStringLiteral("renewed.pem"), {"caA.pem", "caA2.pem"}));
        QVERIFY(concatenate(QStringLiteral("twice.pem"), {"caA.pem", "caA.pem"}));
        // The markers of a certificate are there but the content cannot be decoded, so finding the
        // BEGIN line is not enough to accept the file.
        QFile text(path(QStringLiteral("text.pem")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
        text.close();
        // A "system" directory that holds CA A, made by the openssl program.
        QVERIFY(QDir().mkpath(path(QStringLiteral("system"))));
        // OpenSSL finds a CA in a folder only under its hash name, so a copy called caA.pem would
        // not be seen.
        QVERIFY(QFile::copy(path(QStringLiteral("caA.pem")),
                            path(QStringLiteral("system/") + subjectHash("caA") + ".0")));
        // From the trusted CA, for an address only in the subject alternative names.
        QVERIFY(makeServer(QStringLiteral("serverIpOnly"), QStringLiteral("caA"),
                           QStringLiteral("/CN=vm")));

        // The folder is cut out between the quotes. In the example they stand at 12 and 25, so
        // mid(13, 12) gives /usr/lib/ssl, and the result is /usr/lib/ssl/certs.
        const QByteArray version = openssl({"version", "-d"}); // OPENSSLDIR: "/usr/lib/ssl"
        const int open = version.indexOf('"'), close = version.lastIndexOf('"');
        QVERIFY(open >= 0 && close > open);
        m_defaultCertDir = QString::fromLocal8Bit(version.mid(open + 1, close - open - 1)) +
                           QStringLiteral("/certs");
    }
    // QtTest calls this after each row, also when a check ended it early, so no shadow server is
    // left running for the next one.
    void cleanup() { m_shadow.stop(); }

    void environment_data()
    {
        QTest::addColumn<QString>("cafile");
        QTest::addColumn<QString>("certDir"); // SSL_CERT_DIR before; null: unset
        // File names expected in the new folder. An empty list means that the CA file is not used,
        // and environment() then expects the environment back unchanged.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("trusted");   // servers whose CA is in the new directory
        QTest::addColumn<QStringList>("untrusted"); // and servers whose CA is not
        QTest::addColumn<QString>("after");         // what follows the new directory
        const QString hashA = subjectHash(QStringLiteral("caA"));
        const QString hashB = subjectHash(QStringLiteral("caB"));
        // The rows count on two different hashes: with equal ones the bundle of two CAs would need
        // the numbers .0 and .1 instead of .0 twice.
        QVERIFY(!hashA.isEmpty() && !hashB.isEmpty() && hashA != hashB);
        const QStringList none;

        // With no CA file asked for there is nothing to report; the four rows after this one name
        // a file that cannot be used and expect one log line each.
        QTest::newRow("no cafile") << QString() << QString() << none << none << none << QString();
        QTest::newRow("missing file")
            << path("missing.pem") << QString() << none << none << none << QString();
        QTest::newRow("a folder") << m_dir.path() << QString() << none << none << none << QString();
        QTest::newRow("not a certificate")
            << path("text.pem") << QString() << none << none << none << QString();
        QTest::newRow("a key, not a certificate")
            << path("caA.key") << QString() << none << none << none << QString();
        // SSL_CERT_DIR replaces OpenSSL's built-in folder instead of adding to it. With the
        // variable unset before, that folder must therefore be named after the new one, or the
        // system's CAs would be lost.
        QTest::newRow("one CA, OpenSSL's folder after it")
            << path("caA.pem") << QString() << QStringList{hashA + ".0"}
            << QStringList{"serverA.crt"} << QStringList{"serverB.crt", "serverA2.crt"}
            << m_defaultCertDir;
        QTest::newRow("a bundle of two CAs")
            << path("bundleBA.pem") << QString() << QStringList{hashA + ".0", hashB + ".0"}
            << QStringList{"serverA.crt", "serverB.crt"} << QStringList{"serverA2.crt"}
            << m_defaultCertDir;
        // Both CAs have the same hash, so the second needs the next number, .1. If it overwrote
        // the first, serverA or serverA2 would fail to verify.
        QTest::newRow("two CAs of one name")
            << path("renewed.pem") << QString() << QStringList{hashA + ".0", hashA + ".1"}
            << QStringList{"serverA.crt", "serverA2.crt"} << QStringList{"serverB.crt"}
            << m_defaultCertDir;
        // A repeated certificate must be stored once, not as .0 and .1.
        QTest::newRow("one CA twice") << path("twice.pem") << QString() << QStringList{hashA + ".0"}
                                      << QStringList{"serverA.crt"} << none << m_defaultCertDir;
        // The earlier value is itself a list of two folders and has to follow the new one whole
        // and in the same order.
        QTest::newRow("existing SSL_CERT_DIR kept")
            << path("caA.pem") << QStringLiteral("/opt/one/certs:/opt/two")
            << QStringList{hashA + ".0"} << QStringList{"serverA.crt"} << none
            << QStringLiteral("/opt/one/certs:/opt/two");
        // Set but empty, OpenSSL looks in no folder; so it stays.
        QTest::newRow("empty SSL_CERT_DIR kept empty")
            << path("caA.pem") << QStringLiteral("") << QStringList{hashA + ".0"}
            << QStringList{"serverA.crt"} << none << QString();
    }
    void environment()
    {
        QFETCH(QString, cafile);
        QFETCH(QString, certDir);
        QFETCH(QStringList, names);
        QFETCH(QStringList, trusted);
        QFETCH(QStringList, untrusted);
        QFETCH(QString, after);
        QTemporaryDir store;
        QVERIFY(store.isValid());
        // Only the parent exists at this point; the folder itself is left for
        // clientTrustEnvironment to make.
        const QString storeDir = store.filePath(QStringLiteral("ca"));
        QProcessEnvironment base = smallEnvironment();
        // The null check, and not isEmpty(), keeps unset apart from set but empty: "" is inserted,
        // QString() is not.
        if (!certDir.isNull())
            base.insert(QStringLiteral("SSL_CERT_DIR"), certDir);

        LogCapture log;
        const QProcessEnvironment env = rdp::clientTrustEnvironment(base, cafile, storeDir);

        if (names.isEmpty()) {
            QCOMPARE(env, base);
            // When the CA file is not used, the store may be missing or empty, but nothing may
            // have been put in it.
            QVERIFY(!QFileInfo::exists(storeDir) || QDir(storeDir).isEmpty());
            if (!cafile.isEmpty())
                QCOMPARE(log.countStartingWith(QStringLiteral("rdp client not given cafile")), 1);
            return;
        }
        // Everything else as it was: the system's CA file above all.
        QProcessEnvironment rest = env;
        // SSL_CERT_DIR is taken out on both sides, as it is the one variable allowed to differ,
        // and is checked by itself below.
        rest.remove(QStringLiteral("SSL_CERT_DIR"));
        QProcessEnvironment baseRest = base;
        baseRest.remove(QStringLiteral("SSL_CERT_DIR"));
        QCOMPARE(rest, baseRest);

        const QString value = env.value(QStringLiteral("SSL_CERT_DIR"));
        const int colon = value.indexOf(QLatin1Char(':'));
        // The new folder is the part before the first colon, and the rest must be the earlier
        // list. For <new>:/opt/one/certs:/opt/two the rest is /opt/one/certs:/opt/two. With no
        // colon the rest counts as empty.
        const QString dir = colon < 0 ? value : value.left(colon);
        QCOMPARE(colon < 0 ? QString() : value.mid(colon + 1), after);
        // absolutePath() gives the parent, so this checks that the folder lies directly inside the
        // store.
        QCOMPARE(QFileInfo(dir).absolutePath(), storeDir);
        // Hidden files and broken links are listed too, so a leftover temporary file would make
        // the comparison fail. Both lists are sorted because the order of the CAs in the bundle
        // does not matter here.
        QStringList found = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        found.sort();
        names.sort();
        QCOMPARE(found, names);
        for (const QString &server : trusted)
            QVERIFY2(verifiesIn(dir, path(server)), qPrintable(server));
        for (const QString &server : untrusted)
            QVERIFY2(!verifiesIn(dir, path(server)), qPrintable(server));
        // No one else can add a CA to it.
        for (const QString &d : {storeDir, dir})
            QCOMPARE(QFileInfo(d).permissions() & (QFile::WriteGroup | QFile::WriteOther),
                     QFile::Permissions());
    }

    void storeOthersCouldWriteIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("others can write") << "open";
        QTest::newRow("a link to a private folder") << "link";
        QTest::newRow("a file") << "file";
    }
    void storeOthersCouldWriteIsRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir store;
        QVERIFY(store.isValid());
        const QString storeDir = store.filePath(QStringLiteral("ca"));
        if (kind == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(storeDir));
            // In Qt's permission bits each hex digit holds read, write and execute for one class,
            // so 0x7777 opens the folder to everyone. It is set after mkdir because the umask
            // would otherwise take bits away.
            QVERIFY(QFile::setPermissions(storeDir, QFile::Permissions(0x7777)));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(store.filePath(QStringLiteral("real"))));
            // The target is open to its owner alone, so its permissions give no ground for a
            // refusal and the link itself has to be the reason.
            QVERIFY(QFile::setPermissions(store.filePath(QStringLiteral("real")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QFile::link(store.filePath(QStringLiteral("real")), storeDir));
        } else {
            // Opening for writing creates the file, and it is closed again at the end of this
            // block, before the call under test.
            QFile f(storeDir);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QProcessEnvironment base = smallEnvironment();
        LogCapture log;
        QCOMPARE(rdp::clientTrustEnvironment(base, path(QStringLiteral("caA.pem")), storeDir),
                 base);
        QCOMPARE(log.countStartingWith(QStringLiteral("rdp client not given cafile")), 1);
        // Nothing may be added beside the store: the link row has the link and its target, 2
        // entries, and the others just the one made above.
        QCOMPARE(QDir(store.path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                     .size(),
                 kind == QLatin1String("link") ? 2 : 1);
        // Nothing may have been written through the link either.
        if (kind == QLatin1String("link"))
            QVERIFY(QDir(store.filePath(QStringLiteral("real"))).isEmpty());
    }

    void changedCafileGetsItsOwnFolder()
    {
        QTemporaryDir store;
        QVERIFY(store.isValid());
        const QString storeDir = store.filePath(QStringLiteral("ca"));
        // A copy is used because the test replaces the file under the same path, while the shared
        // caA.pem is still needed by other tests.
        const QString cafile = store.filePath(QStringLiteral("cafile.pem"));
        QVERIFY(QFile::copy(path(QStringLiteral("caA.pem")), cafile));
        const QProcessEnvironment base = smallEnvironment();
        const QString first =
            rdp::clientTrustEnvironment(base, cafile, storeDir).value("SSL_CERT_DIR");
        QVERIFY(!first.isEmpty());
        // Asked again: the same folder, made once.
        QCOMPARE(rdp::clientTrustEnvironment(base, cafile, storeDir).value("SSL_CERT_DIR"), first);
        // A second folder here would mean that each start of a client adds one more, even with an
        // unchanged CA file.
        QCOMPARE(QDir(storeDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);

        // QFile::copy does not overwrite, so the old file has to go first. The path stays the same
        // and only the content changes, so a folder chosen by path alone would fail below.
        QVERIFY(QFile::remove(cafile));
        QVERIFY(QFile::copy(path(QStringLiteral("caB.pem")), cafile));
        const QString second =
            rdp::clientTrustEnvironment(base, cafile, storeDir).value("SSL_CERT_DIR");
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        // The variable also lists OpenSSL's own folder after the colon; only the first part is the
        // one made for this CA file.
        const QString firstDir = first.section(QLatin1Char(':'), 0, 0);
        const QString secondDir = second.section(QLatin1Char(':'), 0, 0);
        // The new folder must hold the new CA alone. If CA B had been added to the earlier folder,
        // serverA would still verify here.
        QVERIFY(!verifiesIn(secondDir, path(QStringLiteral("serverA.crt"))));
        QVERIFY(verifiesIn(secondDir, path(QStringLiteral("serverB.crt"))));
        // A client started before keeps what it was given.
        QVERIFY(verifiesIn(firstDir, path(QStringLiteral("serverA.crt"))));
    }

    void realClientTrusts_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("cafile");
        QTest::addColumn<QString>("certDir"); // SSL_CERT_DIR the client had already; null: unset
        QTest::addColumn<bool>("accepted");
        const struct
        {
            const char *name, *client, *server;
            int major;
        } versions[] = {{"FreeRDP 2", "xfreerdp", "freerdp-shadow-cli", 2},
                        {"FreeRDP 3", "xfreerdp3", "freerdp-shadow-cli3", 3}};
        // Both versions run the same rows, so a difference between them shows up as a failure in
        // one only.
        for (const auto &v : versions) {
            QTest::addRow("%s, no cafile", v.name)
                << v.client << v.major << v.server << "serverA" << QString() << QString() << false;
            QTest::addRow("%s, the server's CA", v.name)
                << v.client << v.major << v.server << "serverA" << path("caA.pem") << QString()
                << true;
            QTest::addRow("%s, an unrelated CA", v.name)
                << v.client << v.major << v.server << "serverA" << path("caB.pem") << QString()
                << false;
            QTest::addRow("%s, the server's CA second in a bundle", v.name)
                << v.client << v.major << v.server << "serverA" << path("bundleBA.pem") << QString()
                << true;
            // The CA file holds only CA B, while serverA is signed by CA A from the system folder.
            // The client can accept it only if the earlier SSL_CERT_DIR is kept behind the new
            // folder.
            QTest::addRow("%s, the system's folder still trusted", v.name)
                << v.client << v.major << v.server << "serverA" << path("caB.pem") << path("system")
                << true;
            // The CA does not stand in for the name: FreeRDP does not read IP addresses there.
            QTest::addRow("%s, the server's CA, the address not in its names", v.name)
                << v.client << v.major << v.server << "serverIpOnly" << path("caA.pem") << QString()
                << false;
        }
    }
    void realClientTrusts()
    {
        QFETCH(QString, client);
        QFETCH(int, major);
        QFETCH(QString, server);
        QFETCH(QString, certificate);
        QFETCH(QString, cafile);
        QFETCH(QString, certDir);
        QFETCH(bool, accepted);
        const freerdptest::Client found = freerdptest::findClient(client, major);
        FREERDPTEST_REQUIRE(found);
        // A missing server program skips the row, unless freerdpMustBeThere says this version is
        // required; then the row fails, so that a setup meant to run it cannot pass by skipping.
        if (QStandardPaths::findExecutable(server).isEmpty()) {
            if (freerdpMustBeThere(major))
                QFAIL(qPrintable(server + QStringLiteral(" is not installed")));
            QSKIP(qPrintable(server + QStringLiteral(" is not installed")));
        }
        QVERIFY2(startShadow(server, certificate), m_shadow.log().right(1500).constData());

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        // No certificate the client took before, and none kept after.
        base.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // Values from the machine running the test could decide which CAs the client finds, so the
        // row alone sets them.
        base.remove(QStringLiteral("SSL_CERT_DIR"));
        base.remove(QStringLiteral("SSL_CERT_FILE"));
        if (!certDir.isNull())
            base.insert(QStringLiteral("SSL_CERT_DIR"), certDir);
        const QProcessEnvironment env =
            rdp::clientTrustEnvironment(base, cafile, home.filePath(QStringLiteral("ca")));
        // Guards the rows themselves: the environment must differ exactly when a CA file is given,
        // otherwise the client run would not test what the row names.
        QCOMPARE(env == base, cafile.isEmpty());

        // A question would be refused at once: the certificate is taken without one, or not.
        // The shadow servers now and then drop a connection they have just taken when the machine
        // is busy; then neither is seen, and the client tries again, twice at most.
        QByteArray output;
        bool refused = false, taken = false;
        for (int attempt = 0; attempt < 3 && !refused && !taken; ++attempt) {
            // An "Accepted client" left from an earlier attempt would otherwise count for this
            // one.
            m_shadow.clearLog();
            QProcess p;
            // The refusal is searched for in one buffer, whichever of the two outputs the client
            // writes it to.
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.setProcessEnvironment(env);
            p.start(found.path, {QStringLiteral("/v:127.0.0.1:%1").arg(m_shadow.port()),
                                 QStringLiteral("/u:tester"), QStringLiteral("/p:x"),
                                 QStringLiteral("/cert:deny"), QStringLiteral("+auth-only")});
            QVERIFY(p.waitForStarted());
            if (!p.waitForFinished(60000)) {
                // A client that hangs is ended after a minute; what it printed until then is still
                // read and judged below.
                p.kill();
                p.waitForFinished();
            }
            output = p.readAll();
            refused = output.contains("certificate not trusted");
            // The server's lines can come a moment after the client's end.
            taken = QTest::qWaitFor([this] { return m_shadow.log().contains("Accepted client"); },
                                    refused ? 0 : 5000);
        }
        const QByteArray seen = output.right(2500) + "\n--- server:\n" + m_shadow.log().right(1000);
        // Exactly one of the two must hold. Without this check, three dropped connections would
        // leave taken false and pass as a refusal in the rows that expect one.
        QVERIFY2(refused != taken, seen.constData());
        QVERIFY2(taken == accepted, seen.constData());
        // The refusal for the reason the row gives: a CA not known, or a name not matched with a
        // chain that verified.
        const bool nameMatches = certificate != QLatin1String("serverIpOnly");
        // When the client accepts, or only the name is wrong, the chain itself verified, so the
        // output must not report a verification failure.
        if (accepted || !nameMatches)
            QVERIFY2(!output.contains("Certificate verification failure"), seen.constData());
        // A refusal alone is not enough, as a client refusing for another reason would pass too.
        // The serverIpOnly row has its CA available and must fail on the name; the other refused
        // rows must fail on the missing issuer.
        if (!accepted)
            QVERIFY2(output.contains(nameMatches ? "unable to get local issuer certificate"
                                                 : "CERTIFICATE NAME MISMATCH"),
                     seen.constData());
    }
};

QTEST_GUILESS_MAIN(TestClientTrust)
#include "tst_clienttrust.moc"
