/*
 * Checks the busy wheel from three sides: the whole-number spoke geometry, the properties and
 * slots listed by the meta-object, and the angle and pixels the widget yields as it runs. Pixel
 * tests paint the widget into a transparent image and read the alpha at a direction and distance
 * from the centre, so no window has to be shown. Timer tests either send timer events by hand or
 * wait in the event loop for real ticks.
 */
#include "qprogressindicator.h"

#include <QImage>
#include <QMetaProperty>
#include <QPainter>
#include <QtTest>

class TestProgressIndicator : public QObject
{
    Q_OBJECT

private:
    static QImage render(QProgressIndicator &w)
    {
        QImage image(w.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawWindowBackground is left out of the flags, so pixels that no spoke touches keep the
        // transparent fill; a painted background would hide the alpha that the tests measure.
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // Opacity at a point `distance` pixels from the centre in direction `degrees` (0 = up,
    // clockwise), as the widget draws it.
    static int alphaAt(const QImage &image, double degrees, double distance)
    {
        const double rad = qDegreesToRadians(degrees);
        // Integer division matches QRect::center(), about which the widget turns its spokes: side
        // 64 gives 31, not 31.5. Image y grows downwards, hence the minus before the cosine.
        const QPointF c((image.width() - 1) / 2, (image.height() - 1) / 2);
        const QPoint p =
            (c + QPointF(std::sin(rad) * distance, -std::cos(rad) * distance)).toPoint();
        return qAlpha(image.pixel(p));
    }

private slots:
    void geometry_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("R");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("L");
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("K");
        QTest::addColumn<QRect>("spoke");
        QTest::newRow("9") << 9 << 4 << 1 << 3 << 1 << 0 << QRect(0, -4, 1, 3);
        QTest::newRow("20, the size hint") << 20 << 9 << 3 << 6 << 2 << 1 << QRect(-1, -9, 2, 6);
        // Sides 32 and 33 straddle the change of width factor: both spokes are 10 long, yet 10 *
        // 0.35 truncates to 3 and 10 * 0.23 to 2.
        QTest::newRow("32") << 32 << 15 << 5 << 10 << 3 << 1 << QRect(-1, -15, 3, 10);
        QTest::newRow("33") << 33 << 16 << 6 << 10 << 2 << 1 << QRect(-1, -16, 2, 10);
        QTest::newRow("64") << 64 << 31 << 11 << 20 << 4 << 2 << QRect(-2, -31, 4, 20);
        QTest::newRow("8: no visible spoke") << 8 << 3 << 1 << 2 << 0 << 0 << QRect(0, -3, 0, 2);
    }
    void geometry()
    {
        QFETCH(int, side);
        const SpokeGeometry g = spokeGeometry(side);
        QTEST(g.outerRadius, "R");
        QTEST(g.innerRadius, "r");
        QTEST(g.length, "L");
        QTEST(g.width, "W");
        QTEST(g.cornerRadius, "K");
        QTEST(g.rect(), "spoke");
    }

    void defaultsAndProperties()
    {
        QProgressIndicator w;
        QCOMPARE(w.animationDelay(), 40);
        QCOMPARE(w.isDisplayedWhenStopped(), false);
        QCOMPARE(w.color(), QColor(Qt::black));
        QCOMPARE(w.sizeHint(), QSize(20, 20));
        QCOMPARE(w.heightForWidth(37), 37);
        QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(w.focusPolicy(), Qt::NoFocus);
        const QMetaObject *mo = w.metaObject();
        QStringList props;
        // Starting at the offset skips inherited properties, so adding, removing or reordering one
        // in the class fails the comparison.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            props << QString::fromLatin1(mo->property(i).name());
        QCOMPARE(props, QStringList({"delay", "displayedWhenStopped", "color"}));
        QStringList slotNames;
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).methodType() == QMetaMethod::Slot)
                slotNames << QString::fromLatin1(mo->method(i).methodSignature());
        QCOMPARE(slotNames,
                 QStringList({"startAnimation()", "stopAnimation()", "setAnimationDelay(int)",
                              "setDisplayedWhenStopped(bool)", "setColor(QColor)"}));
    }

    void brightSpokeStandsWhereAngleSays()
    {
        QProgressIndicator w;
        w.resize(64, 64);
        w.setColor(Qt::red);
        w.startAnimation();
        for (int step = 0; step < 3; ++step) { // angle 90 after three steps
            // sendEvent() runs timerEvent() before it returns, and that handler ignores the timer
            // id, so 0 will do. The event loop doesn't run here, so the real timer adds no step.
            QTimerEvent e(0);
            QCoreApplication::sendEvent(&w, &e);
        }
        QCOMPARE(w.angle(), 90);
        const QImage image = render(w);
        const int middle = (11 + 31) / 2;
        // Spoke i stands at 90 - 30 * i degrees, which puts spoke 11 at -240, the same as 120. The
        // expected alphas are 255 * 11/12 = 233.75 and 255 / 12 = 21.25; the margins absorb
        // rounding.
        QCOMPARE(alphaAt(image, 90, middle), 255);           // spoke 0, fully opaque
        QVERIFY(qAbs(alphaAt(image, 60, middle) - 234) < 6); // spoke 1: 11/12
        QVERIFY(alphaAt(image, 120, middle) < 40);           // spoke 11: 1/12
        QCOMPARE(qRed(image.pixel(image.width() / 2 + middle, image.height() / 2)), 255);
    }

    void stoppedIndicatorIsBlankUnlessAskedToShow()
    {
        QProgressIndicator w;
        w.resize(32, 32);
        const QImage blank = render(w);
        for (int y = 0; y < blank.height(); ++y)
            for (int x = 0; x < blank.width(); ++x)
                QCOMPARE(qAlpha(blank.pixel(x, y)), 0);
        w.setDisplayedWhenStopped(true);
        // At angle 0 spoke 0 points up and, for side 32, reaches from radius 5 to 15, so distance
        // 10 lies inside it.
        QCOMPARE(alphaAt(render(w), 0, 10), 255);
    }

    void startingTwiceKeepsOneTimerAndRestartsAtZero()
    {
        QProgressIndicator w;
        w.setAnimationDelay(10);
        w.startAnimation();
        QTRY_VERIFY_WITH_TIMEOUT(w.angle() != 0, 2000);
        QSignalSpy none(&w, &QObject::destroyed);
        w.startAnimation();
        QCOMPARE(w.angle(), 0);
        // One timer: after stopping, the angle stays put.
        w.stopAnimation();
        const int frozen = w.angle();
        // Roughly six 10 ms ticks fit into this wait, so a leftover timer would turn the wheel by
        // about 180 degrees, short of the full turn that would hide it.
        QTest::qWait(60);
        QCOMPARE(w.angle(), frozen);
        QVERIFY(!w.isAnimated());
    }

    void delayOnAStoppedIndicatorOnlyStoresIt()
    {
        QProgressIndicator w;
        w.setAnimationDelay(100);
        QVERIFY(!w.isAnimated());
        QCOMPARE(w.animationDelay(), 100);
        w.startAnimation();
        QElapsedTimer t;
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(w.angle() == 30, 2000);
        // 30 is the first tick, due after about 100 ms; the lower bound leaves room for the coarse
        // timer.
        QVERIFY(t.elapsed() >= 80);
    }
};

QTEST_MAIN(TestProgressIndicator)
#include "tst_qprogressindicator.moc"
