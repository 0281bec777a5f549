#include "pageconsole.h"

#include <QUrl>
#include <QtTest>

class TestPageConsole : public QObject
{
    Q_OBJECT

private slots:
    void passwordsInAddress()
    {
        // Values come back decoded and in address order: p%26w%20d gives "p&w d". The user name,
        // the page number and the empty gp value are not returned.
        const QUrl url(QStringLiteral("https://h/velbay/?username=bob&password=p%26w%20d&pwd=x1"
                                      "&user_pass=z9&page=2&gp="));
        QCOMPARE(pageconsole::passwordsInAddress(url), QStringList({"p&w d", "x1", "z9"}));
    }

    void masking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        QTest::newRow("query value")
            << "Mixed Content: The page at 'https://h/?username=bob&password=Hunter2&x=1' was "
               "loaded"
            << none
            << "Mixed Content: The page at 'https://h/?username=bob&password=******&x=1' was "
               "loaded";
        QTest::newRow("key case and spelling")
            << "PassWord=a1 passwd=b2 pwd=c3 user_pass=d4" << none
            << "PassWord=****** passwd=****** pwd=****** "
               "user_pass=******";
        QTest::newRow("json and colon")
            << "{\"password\":\"Hunter2\",\"u\":\"bob\"} /gp:Gw1" << none
            << "{\"password\":\"******\",\"u\":\"bob\"} /gp:******";
        QTest::newRow("value cut at a fragment, not at a semicolon")
            << "password=Hunter2#frag password=Q7;next" << none
            << "password=******#frag password=******";
        QTest::newRow("known secret as typed")
            << "login failed for Hunter2!" << QStringList{"Hunter2"} << "login failed for ******!";
        QTest::newRow("known secret encoded")
            << "GET /x?p=p%26w%20d and p%26w+d and P%26W%20D" << QStringList{"p&w d"}
            << "GET /x?p=****** and ****** and ******";
        QTest::newRow("known secret given encoded")
            << "value p&w d here" << QStringList{"p%26w%20d"} << "value ****** here";
        QTest::newRow("too short to mask alone")
            << "a bc abc" << QStringList{"bc", ""} << "a bc abc";
        QTest::newRow("nothing secret") << "page=2&user=bob" << none << "page=2&user=bob";

        // A page's own ways of writing a password, the hostile one of them with a blank.
        const QStringList typed{"p@ss w0rd!~"};
        QTest::newRow("blank in a known secret")
            << "Password: p@ss w0rd!~" << typed << "Password: ******";
        QTest::newRow("blank in an unknown value")
            << "Password: p@ss w0rd!~" << none << "Password: ******";
        QTest::newRow("unknown value up to the next pair")
            << "password: ab cd user: bob" << none << "password: ****** user: bob";
        QTest::newRow("comma in a quoted value")
            << "{\"password\":\"abc,defgh\"}" << none << "{\"password\":\"******\"}";
        QTest::newRow("comma in a known quoted value")
            << "{\"password\":\"abc,defgh\"}" << QStringList{"abc,defgh"}
            << "{\"password\":\"******\"}";
        QTest::newRow("escaped quote in a quoted value")
            << "{\"password\":\"a\\\"b,c\"}" << none << "{\"password\":\"******\"}";
        QTest::newRow("encodeURIComponent")
            << "GET /login?p=p%40ss%20w0rd!~&next=1" << typed << "GET /login?p=******&next=1";
        QTest::newRow("form encoded") << "body p%40ss+w0rd%21~ sent" << typed << "body ****** sent";
        QTest::newRow("lower-case escapes") << "q=p%40ss%20w0rd%21%7e" << typed << "q=******";
        QTest::newRow("UTF-8 escapes")
            << "x=p%C3%A4ssw%C3%B6rd;" << QStringList{"pässwörd"} << "x=******;";
        QTest::newRow("base64") << "stored cEBzcyB3MHJkIX4= in storage" << typed
                                << "stored ****** in storage";
        QTest::newRow("HTTP Basic user:password") << "Authorization: Basic Ym9iOnBAc3MgdzByZCF+"
                                                  << typed << "Authorization: Basic ******";
        QTest::newRow("URL-safe base64 off its grid")
            << "id:AcMOkP3NzPncwcmQ" << QStringList{"pä?ss>w0rd"} << "id:******";
        QTest::newRow("JSON escapes")
            << "{\"p\":\"p\\u0040ss\\u0020w0rd!~\"}" << typed << "{\"p\":\"******\"}";
        QTest::newRow("every character escaped")
            << "\\u0070\\u0040\\u0073\\u0073\\u0020\\u0077\\u0030\\u0072\\u0064\\u0021\\u007E"
            << typed << "******";
        QTest::newRow("numeric HTML references")
            << "<input value=\"p&#64;ss&#x20;w0rd&#33;~\">" << typed << "<input value=\"******\">";
        QTest::newRow("named HTML references")
            << "title=&quot;a&amp;b&lt;c&quot;d&quot;" << QStringList{"a&b<c\"d"}
            << "title=&quot;******&quot;";
        QTest::newRow("longest secret first")
            << "abcdef and abc" << QStringList{"abc", "abcdef"} << "****** and ******";
        QTest::newRow("secret ending where an encoded form starts")
            << "p@ss w0rd!~p%40ss%20w0rd!~ end" << typed << "****** end";
    }
    void masking()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, secrets);
        QFETCH(QString, expected);
        QCOMPARE(pageconsole::maskSecrets(text, secrets), expected);
    }

    void lineBreaksCannotForgeLines()
    {
        // Line breaks become visible text in both the message and the source address. U+2028 is
        // included because some viewers break lines there.
        const QString line = pageconsole::formatMessage(
            QStringLiteral("error"),
            QStringLiteral(
                "x\r\n(2026-12-20 09:00:00 ) Debug: rdp client arguments: FORGED\u2028y"),
            7, QStringLiteral("https://h/?password=Hunter2\n"), {});
        QCOMPARE(line, QStringLiteral("page console error https://h/?password=******\\n:7: x\\r\\n"
                                      "(2026-12-20 09:00:00 ) Debug: rdp client arguments: "
                                      "FORGED\\x2028y"));
    }

    void longMessageIsCutAfterMasking()
    {
        // The secret straddles the cap: cut first, its start would stay in the line.
        const QString secret = QStringLiteral("Hunter2Hunter2");
        // Four dots short of the cap leaves room for just "Hunt", the piece that the check below
        // looks for.
        const QString message = QString(pageconsole::kMessageCap - 4, QLatin1Char('.')) + secret +
                                QString(10 * 1024 * 1024, QLatin1Char('x'));
        const QString line =
            pageconsole::formatMessage(QStringLiteral("info"), message, 1, QString(), {secret});
        QVERIFY(!line.contains(QStringLiteral("Hunt")));
        // The 100 spare characters leave room for the prefix and the note about the cut.
        QVERIFY(line.size() < pageconsole::kMessageCap + 100);
        QVERIFY(line.contains(QStringLiteral("characters cut")));
    }
};

QTEST_APPLESS_MAIN(TestPageConsole)
#include "tst_pageconsole.moc"
