/*
 * Drives UrlDialog through its real child widgets and checks what it shows, what it keeps in
 * serverAddress and what ends up in the client configuration. Widgets are found by object name, so
 * those names are part of what the tests rely on. Most cases put a serviceIP value in place first,
 * construct the dialog, act through clicks or keys, then compare the field, the member and the
 * stored value. Settings and the system configuration directory are cleared before each case. The
 * remaining cases cover fixed geometry and a label built from a Version.ini in the working
 * directory.
 */
#include "settings.h"
#include "testhelpers.h"
#include "urldialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestUrlDialog : public QObject
{
    Q_OBJECT

private:
    template <typename T> static T *child(UrlDialog &d, const char *name)
    {
        // Gives null when no child has both this name and type T. Callers dereference the result
        // directly, so a renamed widget crashes the test instead of failing a comparison.
        return d.findChild<T *>(QLatin1String(name));
    }

    // Shared by all cases: installed once for the run, while its directory is emptied before each
    // case.
    SystemSettingsRoot m_system;

private slots:
    void initTestCase() { QVERIFY(m_system.install()); }
    void init()
    {
        // Qt Test calls init() before every test function and again before every data row, so no
        // row sees values stored by the previous one.
        resetTestSettings();
        // Without this, the file written by the "locked" row of systemAddress would still govern
        // the cases that run after it.
        QDir(m_system.path()).removeRecursively();
    }

    void formGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("buttonBox") << "buttonBox" << QRect(60, 80, 341, 32);
        QTest::newRow("label") << "label" << QRect(10, 20, 91, 16);
        QTest::newRow("lineEdit") << "lineEdit" << QRect(110, 20, 291, 21);
        QTest::newRow("label_2") << "label_2" << QRect(10, 90, 121, 16);
    }
    void formGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        UrlDialog d;
        QCOMPARE(d.objectName(), QStringLiteral("UrlDialog"));
        QCOMPARE(d.size(), QSize(424, 117));
        // Looked up as a plain QWidget so that one check serves the button box, the labels and the
        // line edit.
        QWidget *w = d.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
        QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(d.windowTitle(), QString::fromUtf8("设置服务器地址"));
    }

    void storedAddressIsLoaded()
    {
        // The value has to be stored before the dialog is constructed, because the address is
        // expected right after construction, without show().
        writeClientConfig(QStringLiteral("serviceIP"), QStringLiteral("10.9.8.7"));
        UrlDialog d;
        QCOMPARE(d.serverAddress, QStringLiteral("10.9.8.7"));
        QCOMPARE(child<QLineEdit>(d, "lineEdit")->text(), QStringLiteral("10.9.8.7"));
    }

    void okStoresTheTextAsTyped()
    {
        UrlDialog d;
        d.show();
        // The two leading spaces and the trailing one are deliberate: the text must reach both
        // serverAddress and the configuration untrimmed.
        child<QLineEdit>(d, "lineEdit")->setText(QStringLiteral("  portal.example:8443 "));
        child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        QCOMPARE(d.serverAddress, QStringLiteral("  portal.example:8443 "));
        QCOMPARE(readClientConfig(QStringLiteral("serviceIP")),
                 QStringLiteral("  portal.example:8443 "));
    }

    void cancelKeepsTheOldAddressAndTheTypedText_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }
    void cancelKeepsTheOldAddressAndTheTypedText()
    {
        QFETCH(bool, escape);
        writeClientConfig(QStringLiteral("serviceIP"), QStringLiteral("old"));
        UrlDialog d;
        d.show();
        auto *edit = child<QLineEdit>(d, "lineEdit");
        edit->setText(QStringLiteral("typed"));
        if (escape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        // Cancelling leaves two different values: the member and the configuration stay "old",
        // while the field still holds "typed".
        QCOMPARE(d.serverAddress, QStringLiteral("old"));
        QCOMPARE(readClientConfig(QStringLiteral("serviceIP")), QStringLiteral("old"));
        QCOMPARE(edit->text(), QStringLiteral("typed"));
    }

    void typingGoesIntoTheAddress()
    {
        writeClientConfig(QStringLiteral("serviceIP"), QStringLiteral("old"));
        UrlDialog d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.focusWidget(), child<QLineEdit>(d, "lineEdit"));
        // The stored address comes selected: typing replaces it.
        QTest::keyClicks(d.focusWidget(), QStringLiteral("new"));
        QCOMPARE(child<QLineEdit>(d, "lineEdit")->text(), QStringLiteral("new"));
    }

    // Opened again, or through exec(), it has its two buttons, once each.
    void reopenedOrRunDialogHasOkAndCancelOnce()
    {
        writeClientConfig(QStringLiteral("serviceIP"), QStringLiteral("old"));
        UrlDialog d;
        d.show();
        d.reject();
        // Stays -1 if the timer callback never runs, which cannot be confused with a real button
        // count.
        int buttonsWhileRunning = -1;
        // exec() blocks, so the check is queued beforehand and runs from the dialog's own event
        // loop.
        QTimer::singleShot(0, &d, [&d, &buttonsWhileRunning] {
            auto *box = child<QDialogButtonBox>(d, "buttonBox");
            buttonsWhileRunning = box->buttons().size();
            if (QPushButton *ok = box->button(QDialogButtonBox::Ok))
                ok->click();
            else
                d.reject();
        });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QCOMPARE(buttonsWhileRunning, 2);
        QCOMPARE(child<QDialogButtonBox>(d, "buttonBox")->buttons().size(), 2);
        QCOMPARE(d.serverAddress, QStringLiteral("old"));
    }

    void enterConfirms()
    {
        UrlDialog d;
        d.show();
        auto *edit = child<QLineEdit>(d, "lineEdit");
        edit->setText(QStringLiteral("by-enter"));
        // The key goes to the line edit, not the dialog, so this covers confirming from inside the
        // field.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(d.serverAddress, QStringLiteral("by-enter"));
    }

    // An administrator's address: preset it stays editable, locked it is shown read-only and OK
    // changes nothing.
    void systemAddress_data()
    {
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("afterTyping");
        QTest::newRow("preset, user has none")
            << QByteArray("[General]\nserviceIP=system.example\n") << false << "system.example"
            << "system.example2";
        QTest::newRow("locked") << QByteArray(
                                       "[General]\nserviceIP=system.example\nlocked=serviceIP\n")
                                << true << "system.example"
                                << "system.example";
    }
    void systemAddress()
    {
        QFETCH(QByteArray, system);
        QFETCH(bool, locked);
        QFETCH(QString, shown);
        QFETCH(QString, afterTyping);
        const QString systemPath = m_system.file();
        QDir().mkpath(QFileInfo(systemPath).path());
        QFile f(systemPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(system);
        f.close();
        // Gives the user a competing address that the locked one must override. The temporary
        // QSettings writes its file when it is destroyed at the end of the statement, before the
        // dialog is built.
        if (locked)
            QSettings(clientConfigPath(), QSettings::IniFormat)
                .setValue(QStringLiteral("serviceIP"), QStringLiteral("user.example"));
        UrlDialog d;
        d.show();
        auto *edit = child<QLineEdit>(d, "lineEdit");
        QCOMPARE(edit->text(), shown);
        QCOMPARE(edit->isReadOnly(), locked);
        edit->setFocus();
        // Moves the cursor to the end and drops the selection, so "2" is appended: system.example
        // becomes system.example2. With the text still selected, the key would replace it. In the
        // locked row the read-only field ignores the key.
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("2"));
        child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(d.serverAddress, afterTyping);
        QCOMPARE(readClientConfig(QStringLiteral("serviceIP")), afterTyping);
        // OK must leave the administrator's file byte for byte as it was, also when the user
        // changed a preset address.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), system);
    }

    void builderLabelFromVersionFile_data()
    {
        QTest::addColumn<QByteArray>("versionIni");
        QTest::addColumn<QString>("label");
        QTest::newRow("date") << QByteArray("[General]\nPublish_Date=2022-08-13\n")
                              << "Builder:2022-08-13";
        // QSettings reads an unquoted comma in an INI value as a list separator, and a list of two
        // entries converts to an empty string. The label must still show the whole text, including
        // the space after the comma.
        QTest::newRow("comma") << QByteArray("[General]\nPublish_Date=2022-08-13, build 7\n")
                               << "Builder:2022-08-13, build 7";
        // The same key in another section must not be picked up, even when that section comes
        // first.
        QTest::newRow("comma, other section first")
            << QByteArray("[Other]\nPublish_Date=x\n[General]\nPublish_Date=13.8.2022,rc1\n")
            << "Builder:13.8.2022,rc1";
        QTest::newRow("no key") << QByteArray("[General]\nOther=1\n") << "Builder:";
        // An empty array means that no Version.ini is created at all.
        QTest::newRow("no file") << QByteArray() << "Builder:";
    }
    void builderLabelFromVersionFile()
    {
        QFETCH(QByteArray, versionIni);
        QFETCH(QString, label);
        QTemporaryDir dir;
        // The QFile lives only in this block, so its data is flushed and closed before the dialog
        // reads it.
        if (!versionIni.isEmpty()) {
            QFile f(dir.filePath(QStringLiteral("Version.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(versionIni);
        }
        const QString previous = QDir::currentPath();
        // Construction and retranslate() both run with the temporary directory as the working
        // directory.
        QDir::setCurrent(dir.path());
        UrlDialog d;
        d.retranslate();
        // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
        // later cases in a deleted directory.
        QDir::setCurrent(previous);
        QCOMPARE(child<QLabel>(d, "label_2")->text(), label);
    }
};

QTEST_MAIN(TestUrlDialog)
#include "tst_urldialog.moc"
