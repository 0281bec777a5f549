#include "loginform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestLoginForm : public QObject
{
    Q_OBJECT

private:
    struct Shown
    {
        QWidget page;
        LoginFormControls c;
        explicit Shown(const QSize &size)
        {
            c = makeLoginControls(150);
            // Texts of different widths, as the two languages give.
            c.autoLogin->setText(QStringLiteral("Log on automatically"));
            c.remember->setText(QStringLiteral("Keep"));
            c.login->setText(QStringLiteral("Login"));
            c.config->setText(QStringLiteral("Settings"));
            layOutLoginForm(&page, c);
            page.resize(size);
            page.show();
        }
    };

private slots:
    void controls()
    {
        const LoginFormControls c = makeLoginControls(142);
        QList<QWidget *> all{c.user,  c.password, c.autoLogin, c.remember,
                             c.login, c.config,   c.language};
        QStringList names;
        for (QWidget *w : all)
            names << w->objectName();
        QCOMPARE(names, (QStringList{"userEdit", "passwordEdit", "autoLoginCheck", "rememberCheck",
                                     "loginButton", "configButton", "languageCombo"}));
        for (QLineEdit *e : {c.user, c.password}) {
            QCOMPARE(e->maxLength(), 20);
            QCOMPARE(e->minimumWidth(), 142);
            QCOMPARE(e->maximumWidth(), 142);
        }
        QCOMPARE(c.user->echoMode(), QLineEdit::Normal);
        QCOMPARE(c.password->echoMode(), QLineEdit::Password);
        QCOMPARE(c.language->count(), 2);
        QCOMPARE(c.language->itemText(0), QString::fromUtf8("中文"));
        QCOMPARE(c.language->itemText(1), QStringLiteral("English"));
        qDeleteAll(all);
    }

    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("the window's own size") << QSize(636, 331);
        QTest::newRow("full screen") << QSize(1366, 768);
    }
    void layout()
    {
        QFETCH(QSize, size);
        Shown s(size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.page));
        const LoginFormControls &c = s.c;
        // The fields and their check boxes in two columns, whatever the texts' widths.
        QCOMPARE(c.user->x(), c.password->x());
        QCOMPARE(c.autoLogin->x(), c.remember->x());
        QVERIFY(c.autoLogin->x() > c.user->geometry().right());
        QVERIFY(c.password->y() > c.user->geometry().bottom());
        QVERIFY(c.login->y() > c.password->geometry().bottom());
        // Centred: as much room left of the field as right of the wider check box.
        const int left = c.user->x();
        const int right = size.width() - 1 - c.autoLogin->geometry().right();
        QVERIFY2(qAbs(left - right) <= 2, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
        const int buttonCentre = c.login->geometry().center().x();
        QVERIFY(qAbs(buttonCentre - size.width() / 2) <= 2);
        // The settings and the language at the top right, the language 20 pixels from the
        // layout's edge, the form in the middle below them.
        QVERIFY(c.config->geometry().right() < c.language->x());
        QCOMPARE(c.config->y(), c.language->y());
        const int margin = s.page.layout()->contentsMargins().right();
        QCOMPARE(size.width() - 1 - c.language->geometry().right(), margin + 20);
        QVERIFY(c.language->geometry().bottom() < c.user->y());
        const int above = c.user->y() - c.language->geometry().bottom();
        const int below = size.height() - 1 - c.login->geometry().bottom();
        QVERIFY2(above > margin && below > margin && qAbs(above - below) < size.height() / 4,
                 qPrintable(QStringLiteral("%1 %2").arg(above).arg(below)));
    }

    // Name, password, the button, then the options.
    void tabOrder()
    {
        Shown s(QSize(636, 331));
        const LoginFormControls &c = s.c;
        const QList<QWidget *> expected{c.user,     c.password, c.login,   c.autoLogin,
                                        c.remember, c.config,   c.language};
        QWidget *at = c.user;
        for (int i = 1; i < expected.size(); ++i) {
            at = at->nextInFocusChain();
            while (!(at->focusPolicy() & Qt::TabFocus))
                at = at->nextInFocusChain();
            QCOMPARE(at->objectName(), expected.at(i)->objectName());
        }
    }

    void markLocked_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("readablePalette");
        QTest::newRow("locked check box") << false << true << true;
        QTest::newRow("open check box") << false << false << false;
        QTest::newRow("locked line edit keeps its palette") << true << true << false;
    }
    void markLocked()
    {
        QFETCH(bool, edit);
        QFETCH(bool, locked);
        QFETCH(bool, readablePalette);
        std::unique_ptr<QWidget> w(edit ? static_cast<QWidget *>(new QLineEdit)
                                        : static_cast<QWidget *>(new QCheckBox));
        w->setToolTip(QStringLiteral("left from before"));
        const QPalette before = w->palette();
        QVERIFY(before.color(QPalette::Disabled, QPalette::WindowText) !=
                before.color(QPalette::Active, QPalette::WindowText));
        ::markLocked(w.get(), locked, QStringLiteral("set by the administrator"));
        QCOMPARE(w->toolTip(), locked ? QStringLiteral("set by the administrator") : QString());
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            QCOMPARE(w->palette().color(QPalette::Disabled, role) ==
                         w->palette().color(QPalette::Active, role),
                     readablePalette);
    }
};

QTEST_MAIN(TestLoginForm)
#include "tst_loginform.moc"
