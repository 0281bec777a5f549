#include "passwordprotector.h"
#include "settings.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // The user's file as it lies on disk. A missing file reads as empty, so a check that something
    // is absent needs another that the file has content.
    static QByteArray fileBytes()
    {
        QFile f(clientConfigPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Stores the value as given, without sealing it or asking for locks. The QSettings object
    // writes the file when it is destroyed at the end of the function.
    static void writeRaw(const QString &key, const QString &value)
    {
        QSettings s(clientConfigPath(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    // A session bus of its own in which `start` brings up a keyring daemon; the daemon is ended
    // with the probe, as it would otherwise outlive its bus.
    static QStringList keyringSession(const QString &start)
    {
        // Words placed after the script become its $0 and $@, which is how the probe gets run
        // inside the session. The script keeps the probe's exit status, asks the bus which process
        // owns org.freedesktop.secrets, ends that process if there is one and exits with the kept
        // status. Output of the start command is thrown away, so it cannot mix with the probe's
        // lines.
        return {QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("sh"),
                QStringLiteral("-c"),
                start + QStringLiteral(
                            " >/dev/null 2>&1; \"$0\" \"$@\"; s=$?; pid=$(dbus-send --session "
                            "--print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                            "org.freedesktop.DBus.GetConnectionUnixProcessID "
                            "string:org.freedesktop.secrets 2>/dev/null | awk '/uint32/ {print "
                            "$2}'); [ -z \"$pid\" ] || kill \"$pid\"; exit $s")};
    }
    static QStringList unlockedKeyring()
    {
        // The daemon reads the keyring's password from standard input, so the pipe unlocks it
        // without a prompt.
        return keyringSession(
            QStringLiteral("printf pw | gnome-keyring-daemon --unlock --components=secrets"));
    }
    // Runs the probe in the given environment, inside the wrapping command if there is one, and
    // returns what it printed as a map. The map is empty if the probe does not finish in time, so
    // the callers' comparisons fail on a missing value.
    static QHash<QString, QString> runProbe(const QProcessEnvironment &env,
                                            const QStringList &wrap = {},
                                            const QString &mode = QString())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        QStringList args = wrap;
        QString program = QStringLiteral(PASSWORDPROBE);
        if (!wrap.isEmpty()) {
            // The first word of the wrap becomes the program and the probe goes behind the rest.
            // With keyringSession this gives dbus-run-session as the program and --, sh, -c, the
            // script, the probe and the mode as its arguments.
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
            // Splits at the first equals sign, so a value may contain more of them. A line without
            // one, or with nothing before it, is skipped.
            const int eq = line.indexOf('=');
            if (eq > 0)
                result.insert(QString::fromUtf8(line.left(eq)),
                              QString::fromUtf8(line.mid(eq + 1)));
        }
        return result;
    }

    SystemSettingsRoot m_system;

    QString systemFile() const { return m_system.file(); }
    // A QVERIFY in a helper returns from the helper alone: the test is marked as failed, but its
    // caller goes on.
    void writeSystemFile(const QByteArray &text) const { QVERIFY(m_system.write(text)); }
    // Reads the user's file alone: no system layer, no locks and no opening of a sealed password.
    static QString rawUserValue(const QString &key)
    {
        return QSettings(clientConfigPath(), QSettings::IniFormat).value(key).toString();
    }

private slots:
    // Installed once for the whole run. The file in it is removed by init, so no row sees the
    // system settings of the one before.
    void initTestCase() { QVERIFY(m_system.install()); }
    void init()
    {
        resetTestSettings();
        QFile::remove(systemFile());
    }

    // A first start makes the folder for the user alone; one already there is left as it is.
    void settingsFolderIsMadePrivate()
    {
        const QString dir = clientConfigDir();
        QDir(dir).removeRecursively();
        QVERIFY(ensureClientConfigDir());
        QVERIFY(QFileInfo(dir).isDir());
        QCOMPARE(int(QFileInfo(dir).permissions() & 0x0077), 0); // group and others: nothing
        QVERIFY(QFile::setPermissions(dir, QFileInfo(dir).permissions() | QFileDevice::ReadOther));
        QVERIFY(ensureClientConfigDir());
        QVERIFY(QFileInfo(dir).permissions() & QFileDevice::ReadOther);
    }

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
        // A read must not create the file.
        QVERIFY(!QFile::exists(clientConfigPath()));
    }

    void everyKeyRoundTrips_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("serviceIP with blanks") << "serviceIP"
                                               << "  10.1.2.3:8443 ";
        // The values are picked for what the INI format treats specially: blanks at either end,
        // equals sign, semicolon, quotes, backslash and letters outside ASCII.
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
        // The length is given because the text would otherwise end at the NUL, leaving two
        // characters instead of five.
        QTest::newRow("password with NUL") << "password" << QString::fromUtf8("ab\0cd", 5);
        QTest::newRow("password of NUL only") << "password" << QString(QChar(0));
    }
    void everyKeyRoundTrips()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeClientConfig(key, value);
        // The default differs from each stored value, so the row with the empty password also
        // shows that a stored empty value is not taken for a missing one.
        QCOMPARE(readClientConfig(key, QStringLiteral("default")), value);
    }

    void handEditIsSeenByNextRead()
    {
        writeClientConfig(QStringLiteral("serviceIP"), QStringLiteral("first"));
        QFile f(clientConfigPath());
        // Rewrites the file without going through the settings functions. A value remembered from
        // the write above would show up here as "first".
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\nserviceIP=edited by hand\n");
        f.close();
        QCOMPARE(readClientConfig(QStringLiteral("serviceIP")), QStringLiteral("edited by hand"));
    }

    // The text is neither trimmed nor interpreted, so "true" and a 1 with a blank beside it leave
    // the flag off.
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
        // Plain ASCII letters, digits and hyphens, which the INI format writes unchanged. Stored
        // in the clear, the password would be found word for word.
        const QString password = QStringLiteral("Canary-Pw-4711");
        writeClientConfig(QStringLiteral("password"), password);
        const QByteArray bytes = fileBytes();
        // An empty file would pass the next check without proving anything.
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(!bytes.contains(password.toUtf8()), bytes.constData());
        // Both markers begin this way, so the test holds with the keyring's key and with the key
        // file's.
        QVERIFY(bytes.contains("skyloft-"));
        QCOMPARE(readClientConfig(QStringLiteral("password")), password);
    }

    void eachWriteUsesAFreshNonce()
    {
        writeClientConfig(QStringLiteral("password"), QStringLiteral("same"));
        const QByteArray first = fileBytes();
        writeClientConfig(QStringLiteral("password"), QStringLiteral("same"));
        // The password and the file's other content are the same, so just a new nonce can make the
        // bytes differ.
        QVERIFY(fileBytes() != first);
    }

    void earlierPlainPasswordReadsUnchanged()
    {
        // A value without a marker counts as plain text and is returned as it stands.
        writeRaw(QStringLiteral("password"), QStringLiteral("plain-from-before"));
        QCOMPARE(readClientConfig(QStringLiteral("password")), QStringLiteral("plain-from-before"));
    }

    // The key is fetched at start for the value the login will meet.
    void keyFetchedAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("marker");
        QTest::newRow("nothing stored") << QString() << QString();
        // The text behind the marker is no real seal. Choosing which key to fetch depends on the
        // marker, not on opening the value.
        QTest::newRow("sealed with the keyring's key")
            << QStringLiteral("skyloft-ss1:AAAA") << QStringLiteral("skyloft-ss1:");
        QTest::newRow("sealed with the key file's key")
            << QStringLiteral("skyloft-kf1:AAAA") << QStringLiteral("skyloft-kf1:");
        // The login seals it, and tries the keyring first.
        QTest::newRow("in the clear")
            << QStringLiteral("typed-by-hand") << QStringLiteral("skyloft-ss1:");
    }
    void keyFetchedAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(QString, marker);
        QCOMPARE(prefetchMarkerFor(stored), marker);
    }

    void markedValueThatCannotBeOpenedReadsEmpty_data()
    {
        // Zero or more counts from the start of the sealed bytes, a negative number from their
        // end: with 60 bytes, -3 means byte 57.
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
        // The stored value is a marker, a colon and the sealed bytes in Base64. The text has to be
        // decoded first, so that the flip hits a sealed byte and the result is still valid Base64.
        QByteArray sealed = QByteArray::fromBase64(stored.mid(colon + 1).toLatin1());
        const int at = flipAt >= 0 ? flipAt : sealed.size() + flipAt;
        // One flipped bit has to be enough: the seal must be refused as a whole and not open to a
        // slightly different password.
        sealed[at] = char(sealed[at] ^ 0x01);
        s.setValue(QStringLiteral("password"),
                   stored.left(colon + 1) + QString::fromLatin1(sealed.toBase64()));
        // The QSettings object lives on, so the change must be written out before readClientConfig
        // reads the file.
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
        // With a keyring session the Secret Service supplies the key. In the other row the bus
        // address leads nowhere, which leaves the key file.
        if (secretService)
            wrap = unlockedKeyring();
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("HOME"), home1.path());
        // If set, this variable would win over HOME, and both accounts would use the same folder.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        const auto first = runProbe(env, wrap);
        QCOMPARE(first.value(QStringLiteral("marker")), marker);
        QCOMPARE(first.value(QStringLiteral("roundtrip")), QStringLiteral("ok"));
        const QString relative = QStringLiteral("/.config/passwordprobe/ClientConfig.ini");
        // QFile::copy creates no folders, so the second home needs the path beforehand.
        QDir().mkpath(home2.path() + QStringLiteral("/.config/passwordprobe"));
        QVERIFY(QFile::copy(home1.path() + relative, home2.path() + relative));
        env.insert(QStringLiteral("HOME"), home2.path());
        // Starts with the other home and, for the Secret Service row, a fresh session. The value
        // arrived whole but its key did not, so the password must read as empty and not as
        // garbage.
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
        // This row uses the bus of the running session and is skipped where there is none. The
        // other two bring their own conditions: a locked keyring, or an address with no bus behind
        // it.
        if (state == QLatin1String("unlocked")) {
            if (!env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
                QSKIP("no session bus");
        } else if (state == QLatin1String("locked")) {
            // A session of its own whose keyring daemon runs but was never unlocked.
            wrap =
                keyringSession(QStringLiteral("gnome-keyring-daemon --start --components=secrets"));
        } else {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
        }
        const auto result = runProbe(env, wrap);
        QCOMPARE(result.value(QStringLiteral("marker")), marker);
        QCOMPARE(result.value(QStringLiteral("roundtrip")), QStringLiteral("ok"));
        // Falling back to the key file puts the key on disk, so that file must be readable and
        // writable by its owner alone.
        if (marker == QLatin1String("skyloft-kf1"))
            QCOMPARE(result.value(QStringLiteral("keyfile")), QStringLiteral("600"));
        // Three seconds leave room over the one-second deadline on a slow machine. A missing
        // reading would count as 0 and pass, but a probe that printed nothing is already stopped
        // by the comparisons above.
        QVERIFY(result.value(QStringLiteral("writems")).toInt() < 3000);
        QVERIFY(result.value(QStringLiteral("readms")).toInt() < 3000);
    }

    // The layer tests rest on this: if the two paths differed, they would write a system file that
    // the settings code does not read.
    void systemFileIsWhereQtPutsIt() { QCOMPARE(systemClientConfigPath(), systemFile()); }

    // The user's file, the administrator's file and the lock, in every combination.
    void userAndSystemLayers_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("locked");
        // Both texts end inside [General], so a "locked" line can simply be appended to them.
        const QByteArray u = "[General]\nserviceIP=user.example\n";
        const QByteArray s = "[General]\nserviceIP=system.example\n";
        QTest::newRow("neither") << QByteArray() << QByteArray() << "default" << false;
        QTest::newRow("user only") << u << QByteArray() << "user.example" << false;
        QTest::newRow("system only") << QByteArray() << s << "system.example" << false;
        QTest::newRow("both: the user's wins") << u << s << "user.example" << false;
        QTest::newRow("locked") << u << s + "locked=serviceIP\n"
                                << "system.example" << true;
        // QSettings returns an unquoted list with commas as several strings and a quoted one, as
        // in the rows below, as a single string. Both forms must name the same keys.
        QTest::newRow("locked among others, with blanks")
            << u << s + "locked=autologin, serviceIP ,language\n"
            << "system.example" << true;
        QTest::newRow("locked among others, blanks alone between")
            << u << s + "locked=\"autologin \tserviceIP\"\n"
            << "system.example" << true;
        QTest::newRow("locked, quoted list") << u << s + "locked=\"language,serviceIP\"\n"
                                             << "system.example" << true;
        // A lock shuts out the user's value even if the system file has none to offer, so the
        // caller's default is what remains.
        QTest::newRow("locked without a system value: the default")
            << u << QByteArray("[General]\nlocked=serviceIP\n") << "default" << true;
        QTest::newRow("another key locked") << u << s + "locked=user\n"
                                            << "user.example" << false;
        // Case counts: "serviceip" does not lock "serviceIP".
        QTest::newRow("lock names are exact") << u << s + "locked=serviceip\n"
                                              << "user.example" << false;
        QTest::newRow("a lock in the user's file counts for nothing")
            << u + "locked=serviceIP\n"
            << s << "user.example" << false;
    }
    void userAndSystemLayers()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, system);
        QFETCH(QString, expected);
        QFETCH(bool, locked);
        // An empty text in the table means that no file is made at all, not that the file is
        // empty.
        if (!system.isEmpty())
            writeSystemFile(system);
        if (!user.isEmpty()) {
            QDir().mkpath(clientConfigDir());
            QFile f(clientConfigPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(user);
        }
        QCOMPARE(readClientConfig(QStringLiteral("serviceIP"), QStringLiteral("default")),
                 expected);
        QCOMPARE(isClientConfigLocked(QStringLiteral("serviceIP")), locked);
    }

    void writesNeverGoToTheSystemFile_data()
    {
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<bool>("written");
        QTest::newRow("preset") << QByteArray("[General]\nserviceIP=system.example\n") << true;
        QTest::newRow("locked") << QByteArray(
                                       "[General]\nserviceIP=system.example\nlocked=serviceIP\n")
                                << false;
    }
    void writesNeverGoToTheSystemFile()
    {
        QFETCH(QByteArray, system);
        QFETCH(bool, written);
        writeSystemFile(system);
        // The result tells the caller whether the value was stored; a locked key gives false.
        QCOMPARE(writeClientConfig(QStringLiteral("serviceIP"), QStringLiteral("typed.example")),
                 written);
        QFile f(systemFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even a rewrite with the same settings in another layout would
        // be noticed.
        QCOMPARE(f.readAll(), system);
        // A locked key leaves no trace in the user's file to surface once it is unlocked.
        QCOMPARE(rawUserValue(QStringLiteral("serviceIP")),
                 written ? QStringLiteral("typed.example") : QString());
        // After an accepted write the user's value covers the preset one. After a refused write
        // the system's value still stands.
        QCOMPARE(readClientConfig(QStringLiteral("serviceIP")),
                 written ? QStringLiteral("typed.example") : QStringLiteral("system.example"));
    }

    // Unix: the system file is looked for in the first directory of XDG_CONFIG_DIRS.
    void systemFileFollowsXdgConfigDirs()
    {
        QTemporaryDir first, second, home;
        // The value in each file is the name of its own directory, so the address the probe
        // reports tells which of the two was read.
        for (const QTemporaryDir *dir : {&first, &second}) {
            QDir().mkpath(dir->path() + QStringLiteral("/passwordprobe"));
            QFile f(dir->path() + QStringLiteral("/passwordprobe/ClientConfig.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\nserviceIP=" + QFileInfo(dir->path()).fileName().toUtf8() + "\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/bus"));
        // A colon separates the directories, and the earlier one has precedence.
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                   first.path() + QLatin1Char(':') + second.path());
        const auto result = runProbe(env, {}, QStringLiteral("read"));
        QCOMPARE(result.value(QStringLiteral("systemfile")),
                 first.path() + QStringLiteral("/passwordprobe/ClientConfig.ini"));
        QCOMPARE(result.value(QStringLiteral("serviceIP")), QFileInfo(first.path()).fileName());
    }

    // The login's write of the remembered password. "unopenable" is a sealed value whose key is
    // not there (another account's, or a keyring that did not answer this run).
    void passwordAtLogin_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("typed");
        // True if the stored text must stay exactly as it was. Sealing the same password again
        // would change it, because of the fresh nonce, so this also tells whether a write took
        // place.
        QTest::addColumn<bool>("keepsRaw");
        QTest::addColumn<QString>("readsAfter");
        // An empty field nobody touched says nothing about the password: it is empty because the
        // value could not be opened. Storing it would destroy a password that may be readable
        // again later.
        QTest::newRow("unopenable, untouched empty field: kept")
            << "unopenable" << true << "" << false << true << "";
        QTest::newRow("unopenable, typed password replaces it")
            << "unopenable" << true << "new-pw" << true << false << "new-pw";
        QTest::newRow("unopenable, remembering off forgets it")
            << "unopenable" << false << "" << false << false << "";
        QTest::newRow("stored, field filled from it: same password")
            << "old-pw" << true << "old-pw" << false << true << "old-pw";
        // The field is just as empty as in the first row, but here the person emptied it, so the
        // password is really forgotten. The "typed" column is what tells the two apart.
        QTest::newRow("stored, person cleared the field")
            << "old-pw" << true << "" << true << false << "";
        QTest::newRow("nothing stored, nothing typed") << "" << true << "" << false << true << "";
    }
    void passwordAtLogin()
    {
        QFETCH(QString, stored);
        QFETCH(bool, remember);
        QFETCH(QString, field);
        QFETCH(bool, typed);
        QFETCH(bool, keepsRaw);
        QFETCH(QString, readsAfter);
        // Well-formed Base64 of 60 equal bytes behind the key file's marker: it looks like a
        // sealed value, but no key opens it.
        if (stored == QLatin1String("unopenable"))
            writeRaw(QStringLiteral("password"),
                     QStringLiteral("skyloft-kf1:") +
                         QString::fromLatin1(QByteArray(60, 'k').toBase64()));
        else
            writeClientConfig(QStringLiteral("password"), stored);
        const QString rawBefore = rawUserValue(QStringLiteral("password"));
        storePasswordAtLogin(remember, field, typed);
        const QString rawAfter = rawUserValue(QStringLiteral("password"));
        QCOMPARE(rawAfter == rawBefore, keepsRaw);
        // The table's plain passwords end in "-pw", so one stored in the clear would be found. A
        // sealed value cannot match by chance, as Base64 has no hyphen and the markers do not
        // contain this text.
        QVERIFY(!rawAfter.contains(QLatin1String("-pw")));
        QCOMPARE(readClientConfig(QStringLiteral("password")), readsAfter);
    }

    void plainPasswordOfAnEarlierVersionIsSealedAtLogin()
    {
        writeRaw(QStringLiteral("password"), QStringLiteral("plain-from-before"));
        // The field is untyped and equal to what was read, which leaves a sealed value alone. A
        // value in the clear is written all the same, so that it gets sealed.
        storePasswordAtLogin(true, readClientConfig(QStringLiteral("password")), false);
        QVERIFY(rawUserValue(QStringLiteral("password")).startsWith(QLatin1String("skyloft-")));
        QCOMPARE(readClientConfig(QStringLiteral("password")), QStringLiteral("plain-from-before"));
    }

    // One login's choices. "locks" is the system file's lock list; "before" the user file.
    void loginChoices_data()
    {
        QTest::addColumn<QByteArray>("locks");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<QString>("userAfter");
        QTest::addColumn<QString>("passwordAfter");
        QTest::addColumn<QString>("recordpassAfter");
        QTest::addColumn<QString>("autologinAfter");
        QTest::newRow("remembering on") << QByteArray() << true << false << "alice"
                                        << "typed-pw"
                                        << "1"
                                        << "0";
        QTest::newRow("remembering off forgets user and password")
            << QByteArray() << false << true << ""
            << ""
            << "0"
            << "1";
        // With remembering off, user and password would be cleared and autologin set to 0, but
        // these three are locked and keep their old values. Just recordpass is free and goes from
        // 1 to 0.
        QTest::newRow("locked keys keep the user file's values")
            << QByteArray("locked=user, password, autologin\n") << false << false << "bob"
            << "old-pw"
            << "0"
            << "1";
    }
    void loginChoices()
    {
        QFETCH(QByteArray, locks);
        QFETCH(bool, remember);
        QFETCH(bool, autoLogin);
        QFETCH(QString, userAfter);
        QFETCH(QString, passwordAfter);
        QFETCH(QString, recordpassAfter);
        QFETCH(QString, autologinAfter);
        // The starting values are written before the system file exists, since a locked key would
        // refuse them.
        writeClientConfig(QStringLiteral("user"), QStringLiteral("bob"));
        writeClientConfig(QStringLiteral("password"), QStringLiteral("old-pw"));
        writeClientConfig(QStringLiteral("recordpass"), QStringLiteral("1"));
        writeClientConfig(QStringLiteral("autologin"), QStringLiteral("1"));
        writeSystemFile("[General]\n" + locks);
        LoginChoices choices;
        choices.remember = remember;
        choices.user = QStringLiteral("alice");
        choices.passwordField = QStringLiteral("typed-pw");
        choices.passwordTyped = true;
        choices.autoLogin = autoLogin;
        storeLoginChoices(choices);
        QCOMPARE(rawUserValue(QStringLiteral("user")), userAfter);
        // While the lock stands, readClientConfig passes over the user's file. With the system
        // file gone it shows what the login left there. The password needs this way of reading, as
        // its raw value is sealed.
        QFile::remove(systemFile());
        QCOMPARE(readClientConfig(QStringLiteral("password")), passwordAfter);
        QVERIFY(!fileBytes().contains("-pw"));
        QCOMPARE(rawUserValue(QStringLiteral("recordpass")), recordpassAfter);
        QCOMPARE(rawUserValue(QStringLiteral("autologin")), autologinAfter);
    }

    // An automatic login with the remembered password as read changes nothing, so the file is
    // not written at all: the sealed password is not sealed again.
    void unchangedLoginLeavesTheFileAlone()
    {
        LoginChoices choices;
        choices.remember = true;
        choices.user = QStringLiteral("alice");
        choices.passwordField = QStringLiteral("s3cret");
        choices.passwordTyped = true;
        choices.autoLogin = true;
        storeLoginChoices(choices);
        const QByteArray before = fileBytes();
        // Sets the file's time far back, so that any later write shows, even one that leaves the
        // same bytes.
        QFile file(clientConfigPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QDateTime old(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();

        // Plays the automatic login: the field holds the password as read from the file, and
        // nobody has typed.
        choices.passwordField = readClientConfig(QStringLiteral("password"));
        QCOMPARE(choices.passwordField, QStringLiteral("s3cret"));
        choices.passwordTyped = false;
        storeLoginChoices(choices);
        QCOMPARE(fileBytes(), before);
        // Still the time set above, so the file was neither written nor replaced.
        QCOMPARE(QFileInfo(clientConfigPath()).lastModified().toUTC(), old);
    }

    // Run 1 seals the password with a working keyring. In run 2 the Secret Service owns its name
    // but never answers, and the automatic login stores what the field read. Run 3 has the
    // keyring back and must still find the password.
    void keyringThatNeverAnswersKeepsThePassword()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
            QSKIP("no gnome-keyring-daemon or dbus-run-session");
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        // With these unset, configuration and user data fall back to places below the temporary
        // HOME, which the three runs share.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.remove(QString::fromLatin1(name));
        const QStringList keyring = unlockedKeyring();
        const QStringList deaf = {
            QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("\"%1\" && exec \"$0\" \"$@\"").arg(QStringLiteral(DEAFSECRETS))};

        const auto first = runProbe(env, keyring);
        QCOMPARE(first.value(QStringLiteral("marker")), QStringLiteral("skyloft-ss1"));
        QCOMPARE(first.value(QStringLiteral("roundtrip")), QStringLiteral("ok"));

        // In this mode the probe goes through the login's write as well. The password reads as
        // empty because the key cannot be had.
        const auto second = runProbe(env, deaf, QStringLiteral("login"));
        QCOMPARE(second.value(QStringLiteral("roundtrip")), QStringLiteral("empty"));
        QVERIFY2(second.value(QStringLiteral("readms")).toInt() < 3000,
                 qPrintable(second.value(QStringLiteral("readms"))));
        // The marker is still the keyring's: the login neither cleared the value nor sealed the
        // empty field with the key file's key.
        QCOMPARE(second.value(QStringLiteral("marker")), QStringLiteral("skyloft-ss1"));

        // A new session opens the keyring from the same home, so the value sealed in the first run
        // can be opened again.
        const auto third = runProbe(env, keyring, QStringLiteral("read"));
        QCOMPARE(third.value(QStringLiteral("roundtrip")), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
