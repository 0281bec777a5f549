#include "movewindow.h"

#include <QtTest>

// addColumn and QFETCH look the vector up by its metatype, so this must stand at global scope and
// before their first use.
Q_DECLARE_METATYPE(QVector<MoveStep>)

namespace {
const QSize kDesktop(3840, 1080); // two 1920 x 1080 screens side by side
const QRect kLeft(0, 0, 1920, 1080), kRight(1920, 0, 1920, 1080), kWhole(0, 0, 3840, 1080);
MoveStep geometry(const QRect &r)
{
    return {MoveStep::SetGeometry, r};
}
const MoveStep kShow{MoveStep::Show, {}}, kHide{MoveStep::Hide, {}},
    kFrameless{MoveStep::SetFramelessDialog, {}};
MoveStep fullScreen(int screen)
{
    return {MoveStep::ShowFullScreen, {}, screen};
}
} // namespace

class TestMoveWindow : public QObject
{
    Q_OBJECT

private slots:
    void plan_data()
    {
        QTest::addColumn<QString>("displayMode");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QVector<MoveStep>>("steps");
        QTest::newRow("plain vga")
            << "" << false << "vga" << QVector<MoveStep>{geometry(kWhole), kShow};
        QTest::newRow("plain hdmi")
            << "mirror" << false << "hdmi" << QVector<MoveStep>{geometry(kWhole), kShow};
        QTest::newRow("plain show")
            << "" << false << "show" << QVector<MoveStep>{geometry(kWhole), kShow};
        QTest::newRow("plain hide") << "" << false << "hide" << QVector<MoveStep>{kHide};
        QTest::newRow("plain empty") << "" << false << "" << QVector<MoveStep>{kHide};
        QTest::newRow("plain capitals") << "" << false << "VGA" << QVector<MoveStep>{kHide};
        QTest::newRow("plain both words")
            << "" << false << "hdmi+vga" << QVector<MoveStep>{geometry(kWhole), kShow};
        QTest::newRow("extend first show")
            << "extend" << false << "show"
            << QVector<MoveStep>{kHide, kFrameless, geometry(kLeft), kShow};
        QTest::newRow("extend hdmi, applied")
            << "extend" << true << "hdmi" << QVector<MoveStep>{geometry(kRight), kShow};
        QTest::newRow("extend vga first")
            << "extend-2" << false << "vga"
            << QVector<MoveStep>{kHide, kFrameless, geometry(kLeft), geometry(kLeft), kShow};
        QTest::newRow("extend both words: vga wins")
            << "extend" << true << "hdmi vga" << QVector<MoveStep>{geometry(kLeft), kShow};
        QTest::newRow("extend hide") << "extend" << true << "hide" << QVector<MoveStep>{kHide};
        // The flags are made once; a later unknown word still hides the window.
        QTest::newRow("extend unknown word")
            << "extend" << true << "HDMI" << QVector<MoveStep>{kHide};
        QTest::newRow("extend unknown word first")
            << "extend" << false << "HDMI"
            << QVector<MoveStep>{kHide, kFrameless, geometry(kLeft), kHide};
        QTest::newRow("extend empty word") << "extend" << true << "" << QVector<MoveStep>{kHide};
        QTest::newRow("extend hide before show")
            << "extend" << true << "show,hide" << QVector<MoveStep>{kHide};
        QTest::newRow("extend hdmi before hide")
            << "extend" << true << "hide hdmi" << QVector<MoveStep>{geometry(kRight), kShow};
        QTest::newRow("extend vga before show")
            << "extend" << true << "show vga" << QVector<MoveStep>{geometry(kLeft), kShow};
        QTest::newRow("plain show before hide")
            << "" << false << "hide show" << QVector<MoveStep>{geometry(kWhole), kShow};
    }
    void plan()
    {
        QFETCH(QString, displayMode);
        QFETCH(bool, applied);
        QFETCH(QString, mode);
        QFETCH(QVector<MoveStep>, steps);
        bool flag = applied;
        QCOMPARE(planMoveWindow(mode, displayMode, {kDesktop, 2, false}, flag), steps);
        QCOMPARE(flag, applied || displayMode.contains(QLatin1String("extend")));
    }

    // Under a compositor: no geometry and never a flag change, full screen on an output instead.
    void planOnCompositor_data()
    {
        QTest::addColumn<QString>("displayMode");
        QTest::addColumn<int>("screens");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QVector<MoveStep>>("steps");
        QTest::newRow("plain vga") << "" << 2 << "vga" << QVector<MoveStep>{fullScreen(0)};
        QTest::newRow("plain hdmi") << "" << 2 << "hdmi" << QVector<MoveStep>{fullScreen(0)};
        QTest::newRow("plain show") << "" << 2 << "show" << QVector<MoveStep>{fullScreen(0)};
        QTest::newRow("plain hide") << "" << 2 << "hide" << QVector<MoveStep>{kHide};
        QTest::newRow("plain capitals") << "" << 2 << "VGA" << QVector<MoveStep>{kHide};
        QTest::newRow("extend vga") << "extend" << 2 << "vga" << QVector<MoveStep>{fullScreen(0)};
        QTest::newRow("extend hdmi") << "extend" << 2 << "hdmi" << QVector<MoveStep>{fullScreen(1)};
        QTest::newRow("extend hdmi, one output")
            << "extend" << 1 << "hdmi" << QVector<MoveStep>{fullScreen(0)};
        QTest::newRow("extend both words: vga wins")
            << "extend" << 2 << "hdmi vga" << QVector<MoveStep>{fullScreen(0)};
        QTest::newRow("extend hide") << "extend" << 2 << "hide" << QVector<MoveStep>{kHide};
        QTest::newRow("extend show") << "extend" << 2 << "show" << QVector<MoveStep>{kShow};
        QTest::newRow("extend unknown") << "extend" << 2 << "HDMI" << QVector<MoveStep>{kHide};
    }
    void planOnCompositor()
    {
        QFETCH(QString, displayMode);
        QFETCH(int, screens);
        QFETCH(QString, mode);
        QFETCH(QVector<MoveStep>, steps);
        for (const bool applied : {false, true}) {
            bool flag = applied;
            QCOMPARE(planMoveWindow(mode, displayMode, {kDesktop, screens, true}, flag), steps);
        }
    }

    // A host's usual sequence: the flags come once, while the window is hidden, and every later
    // command leaves them alone.
    void flagsChangeOnlyOnAHiddenWindowAndOnce()
    {
        bool applied = false;
        QStringList words{"show", "vga", "hdmi", "hide", "show", "vga"};
        int flagChanges = 0;
        bool shown = true; // the window as the program shows it at start
        for (const QString &word : words) {
            for (const MoveStep &step :
                 planMoveWindow(word, QStringLiteral("extend"), {kDesktop, 2, false}, applied)) {
                if (step.kind == MoveStep::Show)
                    shown = true;
                else if (step.kind == MoveStep::Hide)
                    shown = false;
                else if (step.kind == MoveStep::SetFramelessDialog) {
                    QVERIFY2(!shown, qPrintable(word));
                    ++flagChanges;
                }
            }
        }
        QCOMPARE(flagChanges, 1);
    }

    void platformsThatPlaceWindows_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("compositorPlaces");
        QTest::newRow("wayland") << "wayland" << true;
        QTest::newRow("wayland-egl") << "wayland-egl" << true;
        QTest::newRow("xcb") << "xcb" << false;
        QTest::newRow("offscreen") << "offscreen" << false;
        QTest::newRow("windows") << "windows" << false;
    }
    void platformsThatPlaceWindows()
    {
        QFETCH(QString, platform);
        QFETCH(bool, compositorPlaces);
        QCOMPARE(compositorPlacesWindows(platform), compositorPlaces);
    }

    void oddWidthRoundsHalfDown()
    {
        bool applied = true;
        const auto steps = planMoveWindow(QStringLiteral("hdmi"), QStringLiteral("extend"),
                                          {QSize(1367, 768), 2, false}, applied);
        QCOMPARE(steps.value(0).geometry, QRect(683, 0, 683, 768));
    }
};

QTEST_GUILESS_MAIN(TestMoveWindow)
#include "tst_movewindow.moc"
