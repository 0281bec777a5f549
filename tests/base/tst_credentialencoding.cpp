/*
 * Checks how credentials are turned into Latin-1 bytes and into percent-encoded text. In both
 * forms a character outside Latin-1 becomes one question mark, and a surrogate pair counts as one
 * character although QString stores it as two units. The percent-encoded form then writes that
 * question mark as %3F, like any other reserved character.
 */
#include "credentialencoding.h"

#include <QtTest>

class TestCredentialEncoding : public QObject
{
    Q_OBJECT

private slots:
    void percentEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("blank and ampersand") << "a b&c"
                                             << "a%20b%26c";
        QTest::newRow("unreserved kept") << "Az09-._~"
                                         << "Az09-._~";
        // U+00FC is the single byte FC in Latin-1; encoded as UTF-8 it would come out as %C3%BC.
        QTest::newRow("latin-1") << QString::fromUtf8("ü") << "%FC";
        QTest::newRow("outside latin-1") << QString::fromUtf8("用户x") << "%3F%3Fx";
        QTest::newRow("outside the basic plane: one ?")
            << QString::fromUtf8("a\U0001F600b") << "a%3Fb";
        // A surrogate without its partner still gives one question mark, and the b after it must
        // not be swallowed as the missing half.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QLatin1Char('b') << "%3Fb";
        QTest::newRow("reserved") << "/?#[]@!$'()*+,;=%"
                                  << "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2B%2C%3B%3D%25";
        QTest::newRow("empty") << ""
                               << "";
    }
    void percentEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(percentEncodeCredential(text), encoded);
    }

    void latin1OrQuestionMark_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "ab1" << QByteArray("ab1");
        QTest::newRow("latin-1 kept as one byte")
            << QString::fromUtf8("\u00fc\u00ff") << QByteArray("\xfc\xff");
        QTest::newRow("first past latin-1") << QString(QChar(0x100)) << QByteArray("?");
        QTest::newRow("pair is one ?")
            << QString::fromUtf8("\U0001F600\U0001F600") << QByteArray("??");
        QTest::newRow("high surrogate last") << QString(QChar(0xD83D)) << QByteArray("?");
        // In this order the two units form no pair, so each is replaced by itself.
        QTest::newRow("low before high: two")
            << QString(QChar(0xDE00)) + QChar(0xD83D) << QByteArray("??");
    }
    void latin1OrQuestionMark()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside the class.
        QCOMPARE(::latin1OrQuestionMark(text), bytes);
    }
};

QTEST_GUILESS_MAIN(TestCredentialEncoding)
#include "tst_credentialencoding.moc"
