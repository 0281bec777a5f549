/*
 * Checks the JavaScript escaping by running it: text is put into a script as a literal, a
 * QWebEnginePage evaluates the script, and the value that comes back must equal the text. Both
 * forms are covered, the complete literal with its own quotes and the bare escape placed between
 * single quotes.
 */
#include "jsescape.h"
#include "webtest.h"

#include <QWebEnginePage>
#include <QtTest>

// The escaped literal is run in a real page and must give back the original text.
class TestJsEscape : public QObject
{
    Q_OBJECT

private slots:
    void literalRoundTripsThroughThePage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "https://10.1.2.3/?sid=&a=a";
        QTest::newRow("double quote") << "a\"b";
        QTest::newRow("single quote") << "it's";
        QTest::newRow("backslash") << "C:\\path\\n";
        QTest::newRow("CR LF") << "line1\r\nline2";
        // Engines older than ES2019 treat these two as line ends inside a string literal, so
        // unescaped they could break the script.
        QTest::newRow("U+2028 U+2029") << QString::fromUtf8("a\u2028b\u2029c");
        QTest::newRow("controls") << QString::fromUtf8("\x01\x07\x1f\t\x7f");
        QTest::newRow("closing script") << "</script><script>alert(1)</script>";
        // If the quote ended the literal early, the rest would run and set window.hacked to 1,
        // which the last check would see.
        QTest::newRow("breakout attempt") << "\";window.hacked=1;\"";
        QTest::newRow("non-Latin") << QString::fromUtf8("密码 ü €");
    }
    void literalRoundTripsThroughThePage()
    {
        QFETCH(QString, text);
        QWebEnginePage page;
        QVERIFY(setHtmlSync(&page, QStringLiteral("<html><body></body></html>")));
        auto check = [&page](const QString &script, const QString &expected) {
            const QVariant result = evaluateJavaScriptSync(&page, script);
            QVERIFY(result.isValid()); // answered
            QCOMPARE(result.toString(), expected);
        };
        // The closing "s;" makes the variable the value of the whole script.
        check(QStringLiteral("window.hacked=0; var s=") + jsStringLiteral(text) +
                  QStringLiteral("; s;"),
              text);
        check(QStringLiteral("var t='") + jsEscape(text) + QStringLiteral("'; t;"), text);
        check(QStringLiteral("String(window.hacked)"), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestJsEscape)
#include "tst_jsescape.moc"
