/*
 * Checks how ScriptRunner turns a page's asynchronous script answers into bounded waits. FakePage
 * plays the page: delayMs sets when it answers, with -1 for not at all, answerOf makes the answer,
 * and scripts records what was sent. The tests then disturb a running wait from the event loop, by
 * destroying or replacing the page, by a renderer crash or by further waits, and check that the
 * wait ends in time and takes no answer that belongs to another script. Where a wait has to end
 * early, its limit is set to 5000 ms and the elapsed time must stay below 2000, so running into
 * the limit cannot pass for the expected end.
 */
#include "fakepage.h"
#include "scriptrunner.h"

#include <QtTest>

class TestScriptRunner : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("answered");
        // The wait limit is 250 ms, so the answers due at 0 and 100 ms arrive in time and the one
        // due at 400 ms comes too late.
        QTest::newRow("at once") << 0 << true;
        QTest::newRow("within the bound") << 100 << true;
        QTest::newRow("after the bound") << 400 << false;
        QTest::newRow("never") << -1 << false;
    }
    void answers()
    {
        QFETCH(int, delay);
        QFETCH(bool, answered);
        FakePage page;
        page.delayMs = delay;
        page.answerOf = [](const QString &s) { return QVariant(s.size()); };
        ScriptRunner runner;
        runner.setWaitLimit(250);
        runner.setPage(&page);
        QElapsedTimer t;
        t.start();
        const ScriptRunner::Result r = runner.wait(QStringLiteral("12345"));
        QCOMPARE(r.answered, answered);
        // An unanswered wait must give an invalid QVariant; an answered one gives the length of
        // "12345", which is 5.
        QCOMPARE(r.value, answered ? QVariant(5) : QVariant());
        QVERIFY(t.elapsed() < 1000);
        QVERIFY(!runner.isWaiting());
    }

    void lateAnswerIsDroppedAndHarmless()
    {
        FakePage page;
        // The first wait gives up after 50 ms with its answer still due at 300. The second
        // script's answer takes 400 ms from its own sending, so the stale answer comes in first
        // and must not end the second wait.
        page.delayMs = 300;
        page.answerOf = [](const QString &s) { return QVariant(s); };
        ScriptRunner runner;
        runner.setWaitLimit(50);
        runner.setPage(&page);
        QVERIFY(!runner.wait(QStringLiteral("first")).answered);
        // The first answer arrives while the second wait runs; the second gets its own.
        page.delayMs = 400;
        runner.setWaitLimit(1000);
        const ScriptRunner::Result second = runner.wait(QStringLiteral("second"));
        QVERIFY(second.answered);
        QCOMPARE(second.value.toString(), QStringLiteral("second"));
    }

    void pageDestroyedMidWait()
    {
        auto *page = new FakePage;
        page->delayMs = -1;
        ScriptRunner runner;
        runner.setWaitLimit(5000);
        runner.setPage(page);
        // The deletion runs inside the wait's own event loop, so the page vanishes while the
        // runner is still waiting on it.
        QTimer::singleShot(50, page, [page] { page->deleteLater(); });
        QElapsedTimer t;
        t.start();
        QVERIFY(!runner.wait(QStringLiteral("x")).answered);
        QVERIFY(t.elapsed() < 2000);
        // The runner must notice that the page is gone: it reports no page, and a further wait
        // returns unanswered instead of reaching for the deleted object.
        QVERIFY(!runner.page());
        QVERIFY(!runner.wait(QStringLiteral("y")).answered);
    }

    void crashedRendererEndsWaitsAndSendsNothing()
    {
        FakePage page;
        page.delayMs = -1;
        ScriptRunner runner;
        runner.setWaitLimit(5000);
        runner.setPage(&page);
        QTimer::singleShot(50, &runner, [&runner] { runner.rendererGone(); });
        QElapsedTimer t;
        t.start();
        QVERIFY(!runner.wait(QStringLiteral("before")).answered);
        QVERIFY(t.elapsed() < 2000);
        // Dead: no script goes out and no wait is started.
        page.scripts.clear();
        t.restart();
        QVERIFY(!runner.wait(QStringLiteral("dead")).answered);
        runner.run(QStringLiteral("dead too"));
        QVERIFY(t.elapsed() < 100);
        QVERIFY(page.scripts.isEmpty());
        // Back with the next load.
        runner.rendererBack();
        page.delayMs = 0;
        page.answerOf = [](const QString &) { return QVariant(7); };
        QCOMPARE(runner.wait(QStringLiteral("alive")).value, QVariant(7));
    }

    void answerFromBeforeTheCrashIsDropped()
    {
        FakePage page;
        page.delayMs = 200;
        page.answerOf = [](const QString &) { return QVariant(1); };
        ScriptRunner runner;
        runner.setPage(&page);
        QVariant got;
        // The answer is due after 200 ms, but the renderer has gone and come back by then. The
        // runner is usable again, so being back is not enough to let the old callback run; the 400
        // ms below leave the answer ample time to show up.
        runner.run(QStringLiteral("old"), [&got](const QVariant &v) { got = v; });
        runner.rendererGone();
        runner.rendererBack();
        QTest::qWait(400);
        QVERIFY(!got.isValid());
    }

    void nestedWaits()
    {
        FakePage page;
        page.answerOf = [](const QString &s) { return QVariant(s); };
        ScriptRunner runner;
        runner.setWaitLimit(600);
        runner.setPage(&page);
        // Three waits end in this test but idle may come just once, when the outermost one is
        // over. Work put off until idle would otherwise start inside a read that is still running.
        QSignalSpy idle(&runner, &ScriptRunner::idle);
        ScriptRunner::Result inner, innerLate;
        // While the outer read waits, two more start from the event loop.
        page.delayMs = 100;
        // In time: the outer script is sent at 0 and answered at about 100 ms, the inner one is
        // sent at 20 and answered at about 70, then the last one starts and gets no answer. The
        // outer answer therefore arrives two waits deep, and the outer limit of 600 ms ends the
        // last wait.
        QTimer::singleShot(20, &runner, [&] {
            page.delayMs = 50;
            inner = runner.wait(QStringLiteral("inner"));
            QVERIFY(runner.isWaiting()); // the outer one still is
            page.delayMs = -1;
            innerLate = runner.wait(QStringLiteral("never"));
        });
        QElapsedTimer t;
        t.start();
        const ScriptRunner::Result outer = runner.wait(QStringLiteral("outer"));
        // The outer answer came during the inner waits and is kept; the unanswered inner one
        // ended with the outer's bound, not later.
        QVERIFY(outer.answered);
        QCOMPARE(outer.value.toString(), QStringLiteral("outer"));
        QCOMPARE(inner.value.toString(), QStringLiteral("inner"));
        QVERIFY(!innerLate.answered);
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(idle.count(), 1);
    }

    // A fill that runs inside a read whose bound has passed cannot wait, but must still reach the
    // page before the click sent after it: a click alone would post an empty form.
    void aWaitWithNoTimeLeftStillSendsItsScript()
    {
        FakePage page;
        page.delayMs = -1;
        ScriptRunner runner;
        runner.setWaitLimit(100);
        runner.setPage(&page);
        ScriptRunner::Result fill;
        QTimer::singleShot(10, &runner, [&] {
            // Sleeping blocks the event loop, so the outer wait cannot end by itself here: 10 +
            // 150 ms are past its limit of 100 when the fill is started.
            QThread::msleep(150); // the outer read's bound passes meanwhile
            fill = runner.wait(QStringLiteral("fill"));
            runner.run(QStringLiteral("click"));
        });
        QVERIFY(!runner.wait(QStringLiteral("read")).answered);
        QVERIFY(!fill.answered);
        // The order matters as much as the presence: the fill has to reach the page before the
        // click.
        QCOMPARE(page.scripts, QStringList({"read", "fill", "click"}));
    }

    void newPageDropsTheOldPagesAnswers()
    {
        FakePage first, second;
        first.delayMs = -1;
        ScriptRunner runner;
        runner.setWaitLimit(5000);
        runner.setPage(&first);
        QTimer::singleShot(50, &runner, [&] { runner.setPage(&second); });
        QElapsedTimer t;
        t.start();
        QVERIFY(!runner.wait(QStringLiteral("x")).answered);
        QVERIFY(t.elapsed() < 2000);
    }
};

QTEST_GUILESS_MAIN(TestScriptRunner)
#include "tst_scriptrunner.moc"
