#include "settings.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

private:
    static QByteArray fileBytes()
    {
        QFile f(clientConfigPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeRaw(const QString &key, const QString &value)
    {
        QSettings s(clientConfigPath(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    static QHash<QString, QString> runProbe(const QProcessEnvironment &env,
                                            const QStringList &wrap = {},
                                            const QString &mode = QString())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        QStringList args = wrap;
        QString program = QStringLiteral(PASSWORDPROBE);
        if (!wrap.isEmpty()) {
            program = args.takeFirst();
            args << QStringLiteral(PASSWORDPROBE);
        }
        if (!mode.isEmpty())
            args << mode;
        p.start(program, args);
        if (!p.waitForFinished(30000))
            return {};
        QHash<QString, QString> result;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                result.insert(QString::fromUtf8(line.left(eq)),
                              QString::fromUtf8(line.mid(eq + 1)));
        }
        return result;
    }

private slots:
    void init() { resetTestSettings(); }

    void firstStartGivesDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");
        QTest::newRow("language") << "language"
                                  << "0"
                                  << "0";
        for (const char *key :
             {"serviceIP", "user", "password", "recordpass", "autologin", "ignorecerterrors"})
            QTest::newRow(key) << key << QString() << QString();
    }
    void firstStartGivesDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);
        QCOMPARE(readClientConfig(key, defaultValue), expected);
        QVERIFY(!QFile::exists(clientConfigPath()));
    }

    void everyKeyRoundTrips_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("serviceIP with blanks") << "serviceIP"
                                               << "  10.1.2.3:8443 ";
        QTest::newRow("user outside ASCII") << "user" << QString::fromUtf8("用户 a=b;c");
        QTest::newRow("password") << "password" << QString::fromUtf8("p@ss wörd 密码\"'\\");
        QTest::newRow("recordpass") << "recordpass"
                                    << "1";
        QTest::newRow("autologin") << "autologin"
                                   << "0";
        QTest::newRow("language") << "language"
                                  << "1";
        QTest::newRow("ignorecerterrors") << "ignorecerterrors"
                                          << "1";
        QTest::newRow("empty password") << "password" << QString();
    }
    void everyKeyRoundTrips()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeClientConfig(key, value);
        QCOMPARE(readClientConfig(key, QStringLiteral("default")), value);
    }

    void handEditIsSeenByNextRead()
    {
        writeClientConfig(QStringLiteral("serviceIP"), QStringLiteral("first"));
        QFile f(clientConfigPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\nserviceIP=edited by hand\n");
        f.close();
        QCOMPARE(readClientConfig(QStringLiteral("serviceIP")), QStringLiteral("edited by hand"));
    }

    void flagsCountOnlyAsExactlyOne_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("blank 1") << " 1" << false;
        QTest::newRow("1 blank") << "1 " << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
    }
    void flagsCountOnlyAsExactlyOne()
    {
        QFETCH(QString, text);
        QFETCH(bool, on);
        writeRaw(QStringLiteral("autologin"), text);
        QCOMPARE(isFlagOn(readClientConfig(QStringLiteral("autologin"))), on);
    }

    void passwordIsNeverStoredInTheClear()
    {
        const QString password = QStringLiteral("Canary-Pw-4711");
        writeClientConfig(QStringLiteral("password"), password);
        const QByteArray bytes = fileBytes();
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(!bytes.contains(password.toUtf8()), bytes.constData());
        QVERIFY(bytes.contains("skyloft-"));
        QCOMPARE(readClientConfig(QStringLiteral("password")), password);
    }

    void eachWriteUsesAFreshNonce()
    {
        writeClientConfig(QStringLiteral("password"), QStringLiteral("same"));
        const QByteArray first = fileBytes();
        writeClientConfig(QStringLiteral("password"), QStringLiteral("same"));
        QVERIFY(fileBytes() != first);
    }

    void earlierPlainPasswordReadsUnchanged()
    {
        writeRaw(QStringLiteral("password"), QStringLiteral("plain-from-before"));
        QCOMPARE(readClientConfig(QStringLiteral("password")), QStringLiteral("plain-from-before"));
    }

    void markedValueThatCannotBeOpenedReadsEmpty_data()
    {
        QTest::addColumn<int>("flipAt");
        QTest::newRow("nonce") << 2;
        QTest::newRow("ciphertext") << -3;
    }
    void markedValueThatCannotBeOpenedReadsEmpty()
    {
        QFETCH(int, flipAt);
        writeClientConfig(QStringLiteral("password"), QStringLiteral("tamper-me"));
        QSettings s(clientConfigPath(), QSettings::IniFormat);
        const QString stored = s.value(QStringLiteral("password")).toString();
        const int colon = stored.indexOf(QLatin1Char(':'));
        QByteArray sealed = QByteArray::fromBase64(stored.mid(colon + 1).toLatin1());
        const int at = flipAt >= 0 ? flipAt : sealed.size() + flipAt;
        sealed[at] = char(sealed[at] ^ 0x01);
        s.setValue(QStringLiteral("password"),
                   stored.left(colon + 1) + QString::fromLatin1(sealed.toBase64()));
        s.sync();
        QCOMPARE(readClientConfig(QStringLiteral("password")), QString());
        // Garbage behind a marker is no password either.
        s.setValue(QStringLiteral("password"),
                   stored.left(colon + 1) + QStringLiteral("!!notbase64"));
        s.sync();
        QCOMPARE(readClientConfig(QStringLiteral("password")), QString());
    }

    // A settings file copied to another account meets another key there. Each account has a
    // home and, for the Secret Service, a session and keyring of its own: the test session's
    // keyring is shared with the other tests and is left alone.
    void copiedFileWithAnotherKeyReadsEmpty_data()
    {
        QTest::addColumn<bool>("secretService");
        QTest::addColumn<QString>("marker");
        QTest::newRow("key file") << false << "skyloft-kf1";
        QTest::newRow("secret service") << true << "skyloft-ss1";
    }
    void copiedFileWithAnotherKeyReadsEmpty()
    {
        QFETCH(bool, secretService);
        QFETCH(QString, marker);
        if (secretService &&
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            QSKIP("no gnome-keyring-daemon");
        QTemporaryDir home1, home2;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QStringList wrap;
        if (secretService)
            wrap << QStringLiteral("dbus-run-session") << QStringLiteral("--")
                 << QStringLiteral("sh") << QStringLiteral("-c")
                 << QStringLiteral("printf pw | gnome-keyring-daemon --unlock --components=secrets "
                                   ">/dev/null 2>&1; exec \"$0\" \"$@\"");
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("HOME"), home1.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        const auto first = runProbe(env, wrap);
        QCOMPARE(first.value(QStringLiteral("marker")), marker);
        QCOMPARE(first.value(QStringLiteral("roundtrip")), QStringLiteral("ok"));
        const QString relative = QStringLiteral("/.config/passwordprobe/ClientConfig.ini");
        QDir().mkpath(home2.path() + QStringLiteral("/.config/passwordprobe"));
        QVERIFY(QFile::copy(home1.path() + relative, home2.path() + relative));
        env.insert(QStringLiteral("HOME"), home2.path());
        const auto second = runProbe(env, wrap, QStringLiteral("read"));
        QCOMPARE(second.value(QStringLiteral("roundtrip")), QStringLiteral("empty"));
    }

    // The three Secret Service states each give a working password or a clean empty one, and
    // none makes the caller wait much longer than the one-second deadline.
    void secretServiceStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("marker");
        QTest::newRow("unlocked") << "unlocked"
                                  << "skyloft-ss1";
        QTest::newRow("locked") << "locked"
                                << "skyloft-kf1";
        QTest::newRow("no bus") << "nobus"
                                << "skyloft-kf1";
    }
    void secretServiceStates()
    {
        QFETCH(QString, state);
        QFETCH(QString, marker);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        QStringList wrap;
        if (state == QLatin1String("unlocked")) {
            if (!env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
                QSKIP("no session bus");
        } else if (state == QLatin1String("locked")) {
            // A session of its own whose keyring daemon runs but was never unlocked.
            wrap << QStringLiteral("dbus-run-session") << QStringLiteral("--")
                 << QStringLiteral("sh") << QStringLiteral("-c")
                 << QStringLiteral("gnome-keyring-daemon --start --components=secrets "
                                   ">/dev/null 2>&1; exec \"$0\"");
        } else {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
        }
        const auto result = runProbe(env, wrap);
        QCOMPARE(result.value(QStringLiteral("marker")), marker);
        QCOMPARE(result.value(QStringLiteral("roundtrip")), QStringLiteral("ok"));
        if (marker == QLatin1String("skyloft-kf1"))
            QCOMPARE(result.value(QStringLiteral("keyfile")), QStringLiteral("600"));
        QVERIFY(result.value(QStringLiteral("writems")).toInt() < 3000);
        QVERIFY(result.value(QStringLiteral("readms")).toInt() < 3000);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
