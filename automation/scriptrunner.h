#pragma once

#include "scriptpage.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVector>

class QEventLoop;

// Runs scripts in a page and, where a caller needs the value at once, waits for the answer with a
// bound. An answer that comes after its wait gave up is dropped, and so is every answer from a
// renderer that has gone away or a page that was replaced. While the renderer is gone nothing is
// sent and no wait is started: the page must load again first.
class ScriptRunner : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        bool answered = false;
        QVariant value;
    };
    static constexpr int kDefaultWaitMs = 2000;

    explicit ScriptRunner(QObject *parent = nullptr);
    ~ScriptRunner() override;

    void setPage(ScriptPage *page);
    ScriptPage *page() const { return m_page; }
    void setWaitLimit(int ms) { m_waitLimitMs = ms; }

    // Waits at most the limit; a wait inside another ends no later than the outer one. The script
    // is sent even when no time is left to wait for it.
    Result wait(const QString &script);
    // Sends without waiting; `answer`, if given, gets the value should it come in time for this
    // page and renderer.
    void run(const QString &script, const ScriptPage::Answer &answer = nullptr);

    bool isWaiting() const { return !m_waits.isEmpty(); }
    bool rendererAlive() const { return m_alive; }
    // The renderer died: every wait ends now, unanswered.
    void rendererGone();
    // The page loads again, in a new renderer if the old one died.
    void rendererBack();

signals:
    // The outermost wait has ended.
    void idle();

private:
    struct Wait
    {
        QEventLoop *loop;
        qint64 deadline;
    };
    void wakeAll();

    QPointer<ScriptPage> m_page;
    int m_waitLimitMs = kDefaultWaitMs;
    bool m_alive = true;
    quint64 m_epoch = 0; // changes with the page and the renderer
    QElapsedTimer m_clock;
    QVector<Wait> m_waits;
};
