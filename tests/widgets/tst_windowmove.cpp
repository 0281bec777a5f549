#include "windowmove.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest>

Q_DECLARE_METATYPE(QVector<MoveStep>)

namespace {
MoveStep step(MoveStep::Kind kind, const QRect &geometry = QRect(), int screen = 0)
{
    MoveStep s{kind, geometry};
    s.screen = screen;
    return s;
}
} // namespace

// The handle a test window is given, as the window itself would.
struct Window : QWidget
{
    int created = 0;
    void createHandle()
    {
        ++created;
        create();
    }
};

class TestWindowMove : public QObject
{
    Q_OBJECT

private slots:
    void desktop()
    {
        QWidget w;
        const MoveDesktop d = desktopOf(&w);
        QCOMPARE(d.size, QGuiApplication::primaryScreen()->virtualSize());
        QCOMPARE(d.screens, int(QGuiApplication::screens().size()));
        QVERIFY(!d.compositorPlaces); // the offscreen platform places its windows
    }

    void steps_data()
    {
        QTest::addColumn<QVector<MoveStep>>("steps");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QRect>("geometry"); // empty: not checked
        QTest::addColumn<bool>("frameless");
        QTest::addColumn<bool>("fullScreen");
        const QRect half(100, 50, 400, 300);
        QTest::newRow("placed, then shown")
            << QVector<MoveStep>{step(MoveStep::SetGeometry, half), step(MoveStep::Show)} << true
            << half << false << false;
        QTest::newRow("in order: shown, then hidden")
            << QVector<MoveStep>{step(MoveStep::Show), step(MoveStep::Hide)} << false << QRect()
            << false << false;
        QTest::newRow("hidden, made frameless, placed and shown")
            << QVector<MoveStep>{step(MoveStep::Hide), step(MoveStep::SetFramelessDialog),
                                 step(MoveStep::SetGeometry, half), step(MoveStep::Show)}
            << true << half << true << false;
        QTest::newRow("full screen on the first output")
            << QVector<MoveStep>{step(MoveStep::ShowFullScreen, QRect(), 0)} << true << QRect()
            << false << true;
        QTest::newRow("full screen on an output that is not there")
            << QVector<MoveStep>{step(MoveStep::ShowFullScreen, QRect(), 5)} << true << QRect()
            << false << true;
        QTest::newRow("nothing to do") << QVector<MoveStep>{} << false << QRect() << false << false;
    }
    void steps()
    {
        QFETCH(QVector<MoveStep>, steps);
        QFETCH(bool, visible);
        QFETCH(QRect, geometry);
        QFETCH(bool, frameless);
        QFETCH(bool, fullScreen);
        Window w;
        applyMoveSteps(&w, steps, [&w] { w.createHandle(); });
        QCOMPARE(w.isVisible(), visible);
        if (!geometry.isEmpty())
            QCOMPARE(w.geometry(), geometry);
        QCOMPARE(w.windowFlags().testFlag(Qt::FramelessWindowHint), frameless);
        QCOMPARE(w.windowFlags().testFlag(Qt::Dialog), frameless);
        QCOMPARE(w.isFullScreen(), fullScreen);
        if (fullScreen)
            QCOMPARE(w.windowHandle()->screen(), QGuiApplication::primaryScreen());
        // Made only for an output that is there, and only once.
        QCOMPARE(w.created,
                 QTest::currentDataTag() == QByteArray("full screen on the first output") ? 1 : 0);
    }
};

QTEST_MAIN(TestWindowMove)
#include "tst_windowmove.moc"
