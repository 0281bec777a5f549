#include "loginform.h"
#include "mainwindow.h"
#include "settings.h"
#include "testhelpers.h"
#include "urldialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Borrowed pointers into one MainWindow: a Form must not be used after its window is gone.
struct Form
{
    QLineEdit *user, *password;
    QCheckBox *autoLogin, *remember;
    QPushButton *login, *config;
    QComboBox *language;
};
Form formOf(MainWindow &w)
{
    // Filled by position, in the order of the members. The two check boxes share a type, as do the
    // two line edits and the two buttons, so a swapped pair would compile and only show up as
    // failing tests.
    return {childNamed<QLineEdit>(w, "userEdit"),       childNamed<QLineEdit>(w, "passwordEdit"),
            childNamed<QCheckBox>(w, "autoLoginCheck"), childNamed<QCheckBox>(w, "rememberCheck"),
            childNamed<QPushButton>(w, "loginButton"),  childNamed<QPushButton>(w, "configButton"),
            childNamed<QComboBox>(w, "languageCombo")};
}
// topLevelWidgets() lists hidden widgets too, so the dialog is found before it has ever been
// opened. The first match wins, so this is meant for one live MainWindow at a time; null if there
// is no dialog.
UrlDialog *urlDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<UrlDialog *>(w))
            return d;
    return nullptr;
}
// Puts the text into the file as it stands, for values that must not go through
// writeClientConfig(). The local QSettings writes its changes out when it is destroyed on return,
// so a window built afterwards sees them.
void writeRaw(const QString &key, const QString &value)
{
    QSettings s(clientConfigPath(), QSettings::IniFormat);
    s.setValue(key, value);
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every data row as well as every plain test, so keys written by one
    // row can't reach the next.
    void init() { resetTestSettings(); }

    void slotTable()
    {
        MainWindow w;
        const QMetaObject *mo = w.metaObject();
        QStringList found;
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Slot)
                continue;
            found << QString::fromLatin1(m.methodSignature()) + (m.access() == QMetaMethod::Public
                                                                     ? QStringLiteral(" public")
                                                                     : QStringLiteral(" private"));
        }
        const QStringList expected = {"doCmdMoveWindow(QString) public",
                                      "doActiveWindow() public",
                                      "on_Login() private",
                                      "on_config() private",
                                      "ResponseUrl(QNetworkReply*) private",
                                      "finishedWeb() private",
                                      "doExit() private",
                                      "languageIndexChanged(int) private",
                                      "doRepaintRequest(QRect) private",
                                      "doF6Pressed() private",
                                      "doFormSubmit() private",
                                      "doSetShieldWebContentCheckingFlag() private",
                                      "doSetRepaintRequest() private",
                                      "loadSource() private",
                                      "doStartCmdByFeatureData(QVariant) private",
                                      "doF5Pressed() private",
                                      "doOvirtNoResponse() private",
                                      "doLoadFinished(bool) private",
                                      "doWindowJavascriptObjectCleared() private"};
        QCOMPARE(found, expected);
        // The login watcher reaches the page through the page hooks, not through the window.
        QVERIFY(!w.qt_metacast("IFeatureTokenWatcherContext"));
    }

    void windowBasics()
    {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Skyloft_V1.2"));
        QCOMPARE(w.size(), QSize(636, 331));
        QCOMPARE(w.objectName(), QStringLiteral("mainWindow"));
        QCOMPARE(w.styleSheet(),
                 QStringLiteral("#mainWindow{border-image:url(:/resource/background-oem.png);}"));
        // Drawn at the window's size, so that it decodes fast and needs no scaling.
        QCOMPARE(QImage(QStringLiteral(":/resource/background-oem.png")).size(), QSize(636, 331));
        const Form f = formOf(w);
        QCOMPARE(f.user->maxLength(), 20);
        QCOMPARE(f.password->echoMode(), QLineEdit::Password);
        QCOMPARE(f.user->placeholderText(), QString::fromUtf8("用户名："));
        QCOMPARE(f.password->placeholderText(), QString::fromUtf8("密\u3000码："));
        QCOMPARE(f.language->count(), 2);
        QCOMPARE(f.language->itemText(0), QString::fromUtf8("中文"));
        QCOMPARE(f.language->itemText(1), QStringLiteral("English"));
    }

    // The rows fit screen * 200 / 1920 rounded down: 1366 gives 142.3, so 142, and 2560 gives
    // 266.7, so 266. The 2560 and 1024 rows would fail if the result were rounded to nearest.
    void fieldWidth_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("field");
        QTest::newRow("1366") << 1366 << 142;
        QTest::newRow("1920") << 1920 << 200;
        QTest::newRow("2560") << 2560 << 266;
        QTest::newRow("1024") << 1024 << 106;
    }
    void fieldWidth()
    {
        QFETCH(int, screen);
        QFETCH(int, field);
        QCOMPARE(loginFieldWidth(screen), field);
    }
    // The expected width comes from the same function, so this holds on any screen; what it checks
    // is that the constructor applied the result to the fields.
    void fieldWidthOnTheRealScreen()
    {
        MainWindow w;
        const int expected = loginFieldWidth(QGuiApplication::primaryScreen()->geometry().width());
        QCOMPARE(formOf(w).user->width(), expected);
        QCOMPARE(formOf(w).password->minimumWidth(), expected);
    }

    // The last two columns are the expected field texts. Only the exact text 1 turns remembering
    // on; otherwise both fields start empty although a user and a password are stored.
    void startFromSettings_data()
    {
        QTest::addColumn<QString>("recordpass");
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<bool>("plainInFile");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("remember on") << "1"
                                     << "secret" << false << "alice"
                                     << "secret";
        QTest::newRow("earlier plain password") << "1"
                                                << "plain-old" << true << "alice"
                                                << "plain-old";
        QTest::newRow("remember off") << "0"
                                      << "secret" << false << ""
                                      << "";
        QTest::newRow("remember true is off") << "true"
                                              << "secret" << false << ""
                                              << "";
    }
    void startFromSettings()
    {
        QFETCH(QString, recordpass);
        QFETCH(QString, storedPassword);
        QFETCH(bool, plainInFile);
        writeClientConfig(QStringLiteral("user"), QStringLiteral("alice"));
        // Written raw, the password lies in the file as plain text. It must still come up
        // unchanged in the field, just like one stored through writeClientConfig().
        if (plainInFile)
            writeRaw(QStringLiteral("password"), storedPassword);
        else
            writeClientConfig(QStringLiteral("password"), storedPassword);
        writeRaw(QStringLiteral("recordpass"), recordpass);
        MainWindow w;
        const Form f = formOf(w);
        QTEST(f.user->text(), "user");
        QTEST(f.password->text(), "password");
        QCOMPARE(f.remember->isChecked(), recordpass == QLatin1String("1"));
        QVERIFY(!f.autoLogin->isChecked());
        QCOMPARE(f.language->currentIndex(), 0);
    }

    // Automatic login runs inside the constructor, so the watcher has to exist before the window
    // does. With no address stored the attempt ends in one box.
    void autologinWithoutAddressShowsTheBoxBeforeTheWindow()
    {
        writeClientConfig(QStringLiteral("autologin"), QStringLiteral("1"));
        ModalBoxWatcher boxes;
        MainWindow w;
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QString::fromUtf8("错误"));
        QCOMPARE(boxes.boxes[0].text, QString::fromUtf8("服务器地址不能为空"));
        QVERIFY(!w.isVisible());
        QVERIFY(formOf(w).autoLogin->isChecked());
        // The attempt already stored its choices: remember was off.
        QCOMPARE(readClientConfig(QStringLiteral("recordpass")), QStringLiteral("0"));
        // The failed attempt must leave a window that can still be shown with its login form.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(formOf(w).login->isVisible());
    }

    void languageAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("loginText");
        QTest::newRow("1: English") << "1" << 1 << "Login";
        QTest::newRow("0") << "0" << 0 << QString::fromUtf8("登录");
        // Text that isn't a number counts as 0, the first item.
        QTest::newRow("en") << "en" << 0 << QString::fromUtf8("登录");
        // Only 1 is English; the selector has no third item.
        QTest::newRow("2") << "2" << -1 << QString::fromUtf8("登录");
        // A null string stands for no key at all; the test skips the write for it and later
        // expects the fallback "none" back.
        QTest::newRow("absent") << QString() << 0 << QString::fromUtf8("登录");
    }
    void languageAtStart()
    {
        QFETCH(QString, stored);
        if (!stored.isNull())
            writeRaw(QStringLiteral("language"), stored);
        MainWindow w;
        const Form f = formOf(w);
        QTEST(f.language->currentIndex(), "index");
        QTEST(f.login->text(), "loginText");
        // No switch ran: nothing was written.
        QCOMPARE(readClientConfig(QStringLiteral("language"), QStringLiteral("none")),
                 stored.isNull() ? QStringLiteral("none") : stored);
        QCOMPARE(w.windowTitle(), QStringLiteral("Skyloft_V1.2"));
    }

    // Version.ini is found through the current directory, so the date on the label shows that the
    // file is read while the window is constructed.
    void englishStartTranslatesTheDialog()
    {
        QTemporaryDir dir;
        QFile version(dir.filePath(QStringLiteral("Version.ini")));
        QVERIFY(version.open(QIODevice::WriteOnly));
        version.write("[General]\nPublish_Date=2024-05-06\n");
        // Closing flushes the buffered text, so that the window reads the whole file.
        version.close();
        writeRaw(QStringLiteral("language"), QStringLiteral("1"));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        MainWindow w;
        // Restored before the checks: a failing QVERIFY returns at once and would leave later
        // tests in a directory that is about to be removed.
        QDir::setCurrent(previous);
        UrlDialog *dialog = urlDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Config server address"));
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("label"));
        QCOMPARE(label->text(), QStringLiteral("Server address"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label_2"))->text(),
                 QStringLiteral("Builder:2024-05-06"));
        // The whole label is shown, and the field does not cover it.
        QVERIFY(label->width() >= label->sizeHint().width());
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        QVERIFY(edit->x() > label->geometry().right());
        // QRect::right() is left + width - 1, the last column inside the field: a field at x 101
        // and 300 wide ends at 400. A longer label may move the left edge, not this one.
        QCOMPARE(edit->geometry().right(), 400);
    }

    // The person moves through the form in the order they fill it: name, password, the button,
    // then the options; Tab goes nowhere else.
    void tabOrder()
    {
        MainWindow w;
        const Form f = formOf(w);
        const QList<QWidget *> expected{f.user,     f.password, f.login,   f.autoLogin,
                                        f.remember, f.config,   f.language};
        QWidget *at = f.user;
        for (int i = 1; i < expected.size(); ++i) {
            do
                at = at->nextInFocusChain();
            while (!(at->focusPolicy() & Qt::TabFocus) || !expected.contains(at));
            QCOMPARE(at->objectName(), expected.at(i)->objectName());
        }
    }

    // Qt's own buttons speak the form's language, and follow a switch.
    void standardButtonsFollowTheLanguage()
    {
        writeRaw(QStringLiteral("language"), QStringLiteral("0"));
        MainWindow w;
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
        formOf(w).language->setCurrentIndex(1);
        QDialogButtonBox english(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    void windowHasTheApplicationIcon()
    {
        MainWindow w;
        QVERIFY(!w.windowIcon().isNull());
        const QImage resource(QStringLiteral(":/resource/skyloft.png"));
        QVERIFY(!resource.isNull());
        // Going through a pixmap can change the pixel format, so the image is converted back
        // before it is compared. Asking for the resource's own size avoids a scaled copy.
        QCOMPARE(
            w.windowIcon().pixmap(resource.size()).toImage().convertToFormat(resource.format()),
            resource);
    }

    void focusStartsInTheFirstEmptyField_data()
    {
        QTest::addColumn<QString>("storedUser");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no user") << QString() << "userEdit";
        QTest::newRow("user remembered") << "alice"
                                         << "passwordEdit";
    }
    void focusStartsInTheFirstEmptyField()
    {
        QFETCH(QString, storedUser);
        QFETCH(QString, focused);
        // The user name is only filled in when remembering is on, hence the second key. No
        // password is stored, so that field is the first empty one.
        if (!storedUser.isNull()) {
            writeClientConfig(QStringLiteral("user"), storedUser);
            writeRaw(QStringLiteral("recordpass"), QStringLiteral("1"));
        }
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // focusWidget() gives the child that holds the focus within this window, even if the
        // window system has not made the window active.
        QVERIFY(w.focusWidget());
        QCOMPARE(w.focusWidget()->objectName(), focused);
    }

    void enterInAFieldIsAPress_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("user") << "userEdit";
        QTest::newRow("password") << "passwordEdit";
    }
    void enterInAFieldIsAPress()
    {
        QFETCH(QString, field);
        ModalBoxWatcher boxes;
        MainWindow w;
        w.show();
        // Key_Enter is the keypad key, distinct from Key_Return. The empty-address box proves that
        // a login was attempted, and its count of one that a single key press does not start two.
        QTest::keyClick(w.findChild<QLineEdit *>(field), Qt::Key_Enter);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QString::fromUtf8("服务器地址不能为空"));
    }

    // The dialog must follow the switch in both states, since it exists from the start and is not
    // rebuilt when opened.
    void languageSwitchChangesEveryTextAtOnce_data()
    {
        QTest::addColumn<bool>("dialogOpen");
        QTest::newRow("dialog closed") << false;
        QTest::newRow("dialog open") << true;
    }
    void languageSwitchChangesEveryTextAtOnce()
    {
        QFETCH(bool, dialogOpen);
        ModalBoxWatcher boxes;
        MainWindow w;
        w.show();
        const Form f = formOf(w);
        UrlDialog *dialog = urlDialog();
        QVERIFY(dialog);
        if (dialogOpen)
            f.config->click();
        QCOMPARE(dialog->isVisible(), dialogOpen);
        // Set from code, this works even while the modal dialog keeps the user from reaching the
        // selector.
        f.language->setCurrentIndex(1);
        QCOMPARE(f.user->placeholderText(), QStringLiteral("Username"));
        QCOMPARE(f.password->placeholderText(), QStringLiteral("Password"));
        QCOMPARE(f.autoLogin->text(), QStringLiteral("Automatic logon"));
        QCOMPARE(f.remember->text(), QStringLiteral("Record password"));
        QCOMPARE(f.login->text(), QStringLiteral("Login"));
        QCOMPARE(f.config->text(), QStringLiteral("Config"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Config server address"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label"))->text(),
                 QStringLiteral("Server address"));
        // Language names stay in their own language, and the window title is not translated
        // either.
        QCOMPARE(f.language->itemText(0), QString::fromUtf8("中文"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Skyloft_V1.2"));
        QCOMPARE(readClientConfig(QStringLiteral("language")), QStringLiteral("1"));
        if (dialogOpen)
            dialog->reject();

        // Box texts are checked after the switch because they must use the language in force when
        // the box is raised.
        f.login->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Error"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Server address can't be empty"));

        f.language->setCurrentIndex(0);
        QCOMPARE(f.login->text(), QString::fromUtf8("登录"));
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8("设置服务器地址"));
        QCOMPARE(readClientConfig(QStringLiteral("language")), QStringLiteral("0"));
    }

    void chosenLanguageIsUsedAtNextStart()
    {
        {
            // The inner scope destroys the first window, so the choice can reach the second only
            // through what was stored.
            MainWindow w;
            formOf(w).language->setCurrentIndex(1);
        }
        MainWindow again;
        QCOMPARE(formOf(again).language->currentIndex(), 1);
        QCOMPARE(formOf(again).remember->text(), QStringLiteral("Record password"));
    }

    void configButtonOpensTheModalDialog()
    {
        MainWindow w;
        w.show();
        // The click returns with the dialog still open, so it is not run in a nested event loop
        // that would hold the test here.
        formOf(w).config->click();
        UrlDialog *dialog = urlDialog();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        dialog->reject();
    }

    // The attempt fails for want of an address, yet the choices are stored first. The fallback "x"
    // tells an emptied key from a missing one: user and password must be present and empty, and
    // the typed name must not be saved. Automatic login is kept on independently of remembering.
    void loginWithRememberOffClearsStoredCredentials()
    {
        writeClientConfig(QStringLiteral("user"), QStringLiteral("bob"));
        writeClientConfig(QStringLiteral("password"), QStringLiteral("pw"));
        ModalBoxWatcher boxes;
        MainWindow w;
        const Form f = formOf(w);
        f.user->setText(QStringLiteral("typed"));
        f.autoLogin->setChecked(true);
        f.login->click();
        QCOMPARE(readClientConfig(QStringLiteral("user"), QStringLiteral("x")), QString());
        QCOMPARE(readClientConfig(QStringLiteral("password"), QStringLiteral("x")), QString());
        QCOMPARE(readClientConfig(QStringLiteral("recordpass")), QStringLiteral("0"));
        QCOMPARE(readClientConfig(QStringLiteral("autologin")), QStringLiteral("1"));
    }
};

// Supplies main() with a QApplication, which widgets need. The include after it is required
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
