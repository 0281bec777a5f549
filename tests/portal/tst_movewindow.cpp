/*
 * Checks the list of window steps that planMoveWindow returns for a mode word, a display mode, a
 * desktop size and a flag it may change. Each row of plan_data() runs plan() once, and plan()
 * compares whole lists, so the order of the steps counts as much as their choice. The steps are
 * compared as plain values and no window is created, which is why a main without a GUI is enough.
 */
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
        // Matching is case-sensitive: "VGA" is not "vga", so it ends in the same hide step as the
        // empty word.
        QTest::newRow("plain capitals") << "" << false << "VGA" << QVector<MoveStep>{kHide};
        QTest::newRow("plain both words")
            << "" << false << "hdmi+vga" << QVector<MoveStep>{geometry(kWhole), kShow};
        QTest::newRow("extend first show")
            << "extend" << false << "show" << QVector<MoveStep>{geometry(kLeft), kFrameless, kShow};
        QTest::newRow("extend hdmi, applied")
            << "extend" << true << "hdmi" << QVector<MoveStep>{kFrameless, geometry(kRight), kShow};
        // With the flag still false, the left half is set once before the frameless step and vga
        // then sets it again, hence two equal geometry steps. The neighbouring rows start with the
        // flag true and lack that first step.
        QTest::newRow("extend vga first")
            << "extend-2" << false << "vga"
            << QVector<MoveStep>{geometry(kLeft), kFrameless, geometry(kLeft), kShow};
        QTest::newRow("extend both words: vga wins")
            << "extend" << true << "hdmi vga"
            << QVector<MoveStep>{kFrameless, geometry(kLeft), kShow};
        QTest::newRow("extend hide")
            << "extend" << true << "hide" << QVector<MoveStep>{kFrameless, kHide};
        // The flag change alone does not hide a shown window when the flags are already set.
        QTest::newRow("extend unknown word")
            << "extend" << true << "HDMI" << QVector<MoveStep>{kFrameless, kHide};
        QTest::newRow("extend empty word")
            << "extend" << true << "" << QVector<MoveStep>{kFrameless, kHide};
        QTest::newRow("extend hide before show")
            << "extend" << true << "show,hide" << QVector<MoveStep>{kFrameless, kHide};
        // The expected winners in extended mode follow the ranking vga, hdmi, hide, show. Outside
        // it, show beats hide, as the last row expects.
        QTest::newRow("extend hdmi before hide")
            << "extend" << true << "hide hdmi"
            << QVector<MoveStep>{kFrameless, geometry(kRight), kShow};
        QTest::newRow("extend vga before show")
            << "extend" << true << "show vga"
            << QVector<MoveStep>{kFrameless, geometry(kLeft), kShow};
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
        // The call can change flag, so a local copy goes in and the fetched value stays intact for
        // the next check: false with "extend-2" must end as true.
        QCOMPARE(planMoveWindow(mode, displayMode, kDesktop, flag), steps);
        QCOMPARE(flag, applied || displayMode.contains(QLatin1String("extend")));
    }

    void oddWidthRoundsHalfDown()
    {
        bool applied = true;
        const auto steps = planMoveWindow(QStringLiteral("hdmi"), QStringLiteral("extend"),
                                          QSize(1367, 768), applied);
        // Half of 1367 is 683 with the remainder dropped, so the right half starts at 683, is 683
        // wide and leaves one column over. The geometry is at index 1 because the frameless step
        // comes first; value() gives a default step for a short list, so the test fails rather
        // than reading out of range.
        QCOMPARE(steps.value(1).geometry, QRect(683, 0, 683, 768));
    }
};

QTEST_GUILESS_MAIN(TestMoveWindow)
#include "tst_movewindow.moc"
