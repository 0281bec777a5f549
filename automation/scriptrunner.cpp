/*
 * Gives callers a page's asynchronous script answers either through a callback or through a
 * bounded wait in a local event loop. Both paths note m_epoch when sending and compare it before
 * using the answer, so a new page or a lost renderer voids whatever is under way. Nested waits
 * stack up in m_waits, innermost last.
 */
#include "scriptrunner.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

ScriptRunner::ScriptRunner(QObject *parent) : QObject(parent)
{
    m_clock.start();
}

ScriptRunner::~ScriptRunner()
{
    wakeAll();
}

void ScriptRunner::setPage(ScriptPage *page)
{
    if (page == m_page)
        return;
    m_page = page;
    m_alive = true;
    ++m_epoch;
    wakeAll();
}

void ScriptRunner::wakeAll()
{
    for (const Wait &w : qAsConst(m_waits))
        w.loop->quit();
}

void ScriptRunner::rendererGone()
{
    m_alive = false;
    ++m_epoch;
    wakeAll();
}

void ScriptRunner::rendererBack()
{
    // An ordinary load with a live renderer keeps the epoch, so answers still under way stay
    // valid.
    if (m_alive)
        return;
    m_alive = true;
    ++m_epoch;
}

void ScriptRunner::run(const QString &script, const ScriptPage::Answer &answer)
{
    if (!m_page || !m_alive)
        return;
    const quint64 epoch = m_epoch;
    QPointer<ScriptRunner> self(this);
    m_page->runJavaScript(script, [self, epoch, answer](const QVariant &value) {
        if (answer && self && self->m_epoch == epoch)
            answer(value);
    });
}

ScriptRunner::Result ScriptRunner::wait(const QString &script)
{
    if (!m_page || !m_alive)
        return {};
    qint64 deadline = m_clock.elapsed() + m_waitLimitMs;
    // With a 2000 ms limit, a wait begun 1500 ms into another gets 500 ms, not 2000.
    if (!m_waits.isEmpty())
        deadline = qMin(deadline, m_waits.last().deadline);
    if (deadline <= m_clock.elapsed()) {
        // No time is left to wait, but the script still goes: a caller that sends the next one
        // without waiting (a fill, then its click) must find this one done in the page.
        m_page->runJavaScript(script, nullptr);
        return {};
    }

    // Lives apart from this frame: an answer after the wait gave up lands here harmlessly.
    struct State
    {
        bool done = false;
        QVariant value;
        QEventLoop *loop = nullptr;
    };
    auto state = std::make_shared<State>();
    const quint64 epoch = m_epoch;
    QPointer<ScriptPage> page = m_page;
    page->runJavaScript(script, [state](const QVariant &value) {
        state->done = true;
        state->value = value;
        if (state->loop)
            state->loop->quit();
    });
    // The answer may already have come during the call; a quit() before exec() would be lost, so
    // the loop must not start then.
    if (!state->done && page && m_alive && epoch == m_epoch) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(int(deadline - m_clock.elapsed()));
        connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
        m_waits.append({&loop, deadline});
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_waits.removeLast();
        // The loop dies with this block, so a late answer must not find it.
        state->loop = nullptr;
        if (m_waits.isEmpty())
            emit idle();
    }
    // Other events ran during the wait, so page and epoch are checked again even when an answer
    // came.
    if (!state->done || !page || epoch != m_epoch)
        return {};
    return {true, state->value};
}
