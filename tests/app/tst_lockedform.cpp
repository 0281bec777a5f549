/*
 * Checks how the login form treats keys that the system-wide settings file locks against the
 * user's own file. Tests write the files first and build MainWindow afterwards, because the form
 * is judged by what it shows right after construction. One test reads the widgets, the other logs
 * in and looks at what was written back to both files.
 */
#include "mainwindow.h"
#include "settings.h"
#include "testhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The login form and what an administrator locked in the system-wide settings.
class TestLockedForm : public QObject
{
    Q_OBJECT

private:
    SystemSettingsRoot m_system;

    QString systemFile() const { return m_system.file(); }
    // A failed open marks the test as failed but leaves only this helper; the caller runs on. The
    // file is closed, and so flushed, when f goes out of scope.
    void writeFile(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    void initTestCase() { QVERIFY(m_system.install()); }
    void init()
    {
        // Both sides are cleared, or a lock written by one row would still hold in the next.
        resetTestSettings();
        QFile::remove(systemFile());
    }

    void formShowsLockedValues_data()
    {
        QTest::addColumn<QByteArray>("locked");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("userReadOnly");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("rememberEnabled");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("languageEnabled");
        // The user's file says alice, remember on, Chinese; the system file says kiosk, remember
        // off, English.
        QTest::newRow("nothing locked: the user's values, all editable")
            << QByteArray() << "alice" << false << true << true << 0 << true;
        // The key names are separated by commas, with or without a space after them.
        QTest::newRow("all locked") << QByteArray("locked=user, recordpass, language\n") << "kiosk"
                                    << true << false << false << 1 << false;
        QTest::newRow("only the user name locked")
            << QByteArray("locked=user\n") << "kiosk" << true << true << true << 0 << true;
    }
    void formShowsLockedValues()
    {
        QFETCH(QByteArray, locked);
        QFETCH(QString, user);
        QFETCH(bool, userReadOnly);
        QFETCH(bool, remember);
        QFETCH(bool, rememberEnabled);
        QFETCH(int, language);
        QFETCH(bool, languageEnabled);
        writeFile(clientConfigPath(), "[General]\nuser=alice\nrecordpass=1\nlanguage=0\n");
        // The locked line comes last but still belongs to [General]. autologin is set here without
        // being locked, so its check box must stay enabled.
        writeFile(systemFile(),
                  "[General]\nuser=kiosk\nrecordpass=0\nlanguage=1\nautologin=0\n" + locked);
        MainWindow w;
        auto *userEdit = childNamed<QLineEdit>(w, "userEdit");
        QCOMPARE(userEdit->text(), user);
        QCOMPARE(userEdit->isReadOnly(), userReadOnly);
        QCOMPARE(childNamed<QCheckBox>(w, "rememberCheck")->isChecked(), remember);
        QCOMPARE(childNamed<QCheckBox>(w, "rememberCheck")->isEnabled(), rememberEnabled);
        QCOMPARE(childNamed<QComboBox>(w, "languageCombo")->currentIndex(), language);
        QCOMPARE(childNamed<QComboBox>(w, "languageCombo")->isEnabled(), languageEnabled);
        QVERIFY(childNamed<QCheckBox>(w, "autoLoginCheck")->isEnabled());
    }

    // A login writes the form back, but neither into the system file nor over a locked key.
    void loginLeavesLockedKeysAlone()
    {
        const QByteArray system = "[General]\nuser=kiosk\nlocked=user\n";
        writeFile(systemFile(), system);
        MainWindow w;
        w.show();
        auto *userEdit = childNamed<QLineEdit>(w, "userEdit");
        userEdit->setFocus();
        // A read-only field drops typed keys, so the text stays "kiosk".
        QTest::keyClicks(userEdit, QStringLiteral("mallory"));
        QCOMPARE(userEdit->text(), QStringLiteral("kiosk"));
        childNamed<QCheckBox>(w, "rememberCheck")->setChecked(true);
        // In place before the click, since a login whose server check fails ends in a modal box.
        ModalBoxWatcher boxes;
        childNamed<QPushButton>(w, "loginButton")->click();
        // Two different readings: readClientConfig() gives the value in force, which is the locked
        // one, while the user's file opened directly must hold no user key at all.
        QCOMPARE(readClientConfig(QStringLiteral("user")), QStringLiteral("kiosk"));
        QVERIFY(
            !QSettings(clientConfigPath(), QSettings::IniFormat).contains(QStringLiteral("user")));
        // recordpass is not locked, so the ticked box is written back as 1.
        QCOMPARE(readClientConfig(QStringLiteral("recordpass")), QStringLiteral("1"));
        QFile f(systemFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even a rewrite with the same values in another layout would
        // fail.
        QCOMPARE(f.readAll(), system);
    }
};

QTEST_MAIN(TestLockedForm)
#include "tst_lockedform.moc"
