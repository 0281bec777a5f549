#include "languages.h"

#include <QCoreApplication>
#include <QtTest>

namespace {
QString mainWindowText(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}
// What Qt shows on a Cancel button, and what it would write into a network error.
QString qtButtonText()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}
QString qtNetworkText()
{
    return QCoreApplication::translate("QAbstractSocket", "Connection refused");
}
} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void install_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("qtChinese");
        QTest::newRow("Chinese") << QList<int>{0} << QString::fromUtf8("登录") << true;
        QTest::newRow("English") << QList<int>{1} << QStringLiteral("Login") << false;
        QTest::newRow("not a language index is Chinese")
            << QList<int>{7} << QString::fromUtf8("登录") << true;
        QTest::newRow("English after Chinese")
            << QList<int>{0, 1} << QStringLiteral("Login") << false;
        QTest::newRow("Chinese after English")
            << QList<int>{1, 0} << QString::fromUtf8("登录") << true;
        QTest::newRow("back and forth")
            << QList<int>{0, 1, 0, 1} << QStringLiteral("Login") << false;
    }
    void install()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QString, login);
        QFETCH(bool, qtChinese);
        const QString englishCancel = qtButtonText();
        {
            Languages languages;
            for (int step : steps)
                languages.install(step);
            QCOMPARE(mainWindowText("登录"), login);
            if (qtChinese)
                QCOMPARE(qtButtonText(), QString::fromUtf8("取消"));
            else
                QCOMPARE(qtButtonText(), englishCancel);
            // Qt's texts that end up in the log stay English in either language.
            QCOMPARE(qtNetworkText(), QStringLiteral("Connection refused"));
        }
        // Gone with their object.
        QCOMPARE(mainWindowText("登录"), QString::fromUtf8("登录"));
        QCOMPARE(qtButtonText(), englishCancel);
    }

    void storedValue_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Chinese") << 0 << "0";
        QTest::newRow("English") << 1 << "1";
        QTest::newRow("no selection") << -1 << "0";
    }
    void storedValue()
    {
        QFETCH(int, index);
        QFETCH(QString, stored);
        QCOMPARE(Languages::storedValue(index), stored);
    }
};

QTEST_GUILESS_MAIN(TestLanguages)
#include "tst_languages.moc"
