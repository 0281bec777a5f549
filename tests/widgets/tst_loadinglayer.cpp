#include "loadinglayer.h"
#include "qprogressindicator.h"

#include <QLayout>
#include <QWidget>
#include <QtTest>

class TestLoadingLayer : public QObject
{
    Q_OBJECT

private slots:
    void layer()
    {
        QWidget window;
        const LoadingLayer l = makeLoadingLayer(&window);
        QCOMPARE(l.layer->parentWidget(), &window);
        QCOMPARE(l.indicator->parentWidget(), l.layer); // taken in by the layer's layout
        QVERIFY(l.layer->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(l.indicator->isAnimated());
        QCOMPARE(l.indicator->color(), QColor(Qt::red));
        // In the middle of whatever size the layer is given.
        window.resize(636, 331);
        l.layer->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint centre = l.indicator->geometry().center();
        QVERIFY(qAbs(centre.x() - l.layer->width() / 2) <= 2);
        QVERIFY(qAbs(centre.y() - l.layer->height() / 2) <= 2);
    }
};

QTEST_MAIN(TestLoadingLayer)
#include "tst_loadinglayer.moc"
