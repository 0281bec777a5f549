/*
 * Sends window commands to a WebViewController, as the server would, and checks where the
 * MainWindow attached to it ends up. An empty display mode spreads the window over the whole
 * desktop, while "extend" confines it to the left or right half. The controller outlives each
 * window and is shared by the tests, so each test sets its display mode before creating its
 * window.
 */
#include "mainwindow.h"
#include "testhelpers.h"
#include "webviewcontroller.h"

#include <QScreen>
#include <QtTest>

// Runs on a desktop as wide as two screens side by side (its own X server, see the build file).
class TestTwoScreens : public QObject
{
    Q_OBJECT

private:
    QSize desktop;
    WebViewController host;

    void setDisplayMode(const QString &mode)
    {
        host.doReportControlCmdFromServer(QStringLiteral("display_mode"), mode);
    }
    void move(MainWindow &w, const QString &mode)
    {
        host.doReportControlCmdFromServer(QStringLiteral("move_window"), mode);
        // Handles the events the command has queued before the caller looks at the window.
        QCoreApplication::processEvents();
        Q_UNUSED(w);
    }

private slots:
    // A skip here skips the tests of the class too, since their geometry checks depend on this
    // desktop size.
    void initTestCase()
    {
        resetTestSettings();
        desktop = QGuiApplication::primaryScreen()->virtualSize();
        // Two 800 x 600 screens side by side make a desktop of 1600 x 600.
        if (desktop != QSize(1600, 600))
            QSKIP(qPrintable(
                QStringLiteral("needs the desktop of two screens side by side, got %1x%2")
                    .arg(desktop.width())
                    .arg(desktop.height())));
    }

    void plainModeUsesTheWholeDesktop()
    {
        setDisplayMode(QString());
        MainWindow w(nullptr, TerminalFiles(), &host);
        for (const char *mode : {"vga", "hdmi", "show", "hdmi vga"}) {
            move(w, QLatin1String(mode));
            QVERIFY(w.isVisible());
            // The window system applies a geometry in its own time, hence the retry.
            QTRY_COMPARE_WITH_TIMEOUT(w.geometry(), QRect(QPoint(0, 0), desktop), 5000);
        }
        // Modes are matched by case: "VGA" hides the window that "hdmi vga" has just left showing.
        move(w, QStringLiteral("VGA"));
        QVERIFY(!w.isVisible());
        move(w, QStringLiteral("show"));
        move(w, QStringLiteral("hide"));
        QVERIFY(!w.isVisible());
        QVERIFY(!(w.windowFlags() & Qt::FramelessWindowHint));
    }

    void extendModePutsTheWindowOnOneScreen()
    {
        setDisplayMode(QStringLiteral("extend"));
        MainWindow w(nullptr, TerminalFiles(), &host);
        // 800 on the 1600 wide desktop, so the right half covers x from 800 to 1599.
        const int half = desktop.width() / 2;
        move(w, QStringLiteral("show")); // the first call gives the left half
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint),
                 Qt::Dialog | Qt::FramelessWindowHint);
        QTRY_COMPARE_WITH_TIMEOUT(w.geometry(), QRect(0, 0, half, desktop.height()), 5000);
        move(w, QStringLiteral("hdmi"));
        QTRY_COMPARE_WITH_TIMEOUT(w.geometry(), QRect(half, 0, half, desktop.height()), 5000);
        // Repeating the command must leave the window on the right half, not switch sides.
        move(w, QStringLiteral("hdmi"));
        QTRY_COMPARE_WITH_TIMEOUT(w.geometry(), QRect(half, 0, half, desktop.height()), 5000);
        move(w, QStringLiteral("vga and hdmi")); // vga wins
        QTRY_COMPARE_WITH_TIMEOUT(w.geometry(), QRect(0, 0, half, desktop.height()), 5000);
        move(w, QStringLiteral("hide"));
        QVERIFY(!w.isVisible());
        move(w, QStringLiteral("nothing known"));
        QVERIFY(!w.isVisible());
        setDisplayMode(QString());
    }
};

QTEST_MAIN(TestTwoScreens)
#include "tst_twoscreens.moc"
