#pragma once

// Waiting on a web page, bounded, in the manner of Qt WebEngine's own test utilities. Only tests
// that link Qt WebEngine include this.

#include "testhelpers.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace webtest {
constexpr int kScriptWait = 10000;
constexpr int kLoadWait = 20000;

// What an asynchronous page call handed back, kept where a late answer still finds it.
template <typename T> struct Answer
{
    T value{};
    bool arrived = false;
};

template <typename T> bool waitForAnswer(const std::shared_ptr<Answer<T>> &answer, int timeoutMs)
{
    return waitUntil([&answer] { return answer->arrived; }, timeoutMs);
}

// The first load outcome the spy records within the time: true when there is one and it is `ok`.
inline bool loadEnded(QSignalSpy &finished, bool ok, int timeoutMs)
{
    return waitUntil([&finished] { return !finished.isEmpty(); }, timeoutMs) &&
           finished.first().first().toBool() == ok;
}
} // namespace webtest

// The script's value in the page; an invalid value (and a warning) when no answer came in time.
inline QVariant evaluateJavaScriptSync(QWebEnginePage *page, const QString &script,
                                       int timeoutMs = webtest::kScriptWait)
{
    if (!page)
        return QVariant();
    const auto answer = std::make_shared<webtest::Answer<QVariant>>();
    page->runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->arrived = true;
    });
    if (!webtest::waitForAnswer(answer, timeoutMs))
        qWarning().noquote() << "no answer within" << timeoutMs << "ms to:" << script.left(200);
    return answer->value;
}
inline QVariant evaluateJavaScriptSync(QWebEngineView *view, const QString &script,
                                       int timeoutMs = webtest::kScriptWait)
{
    return evaluateJavaScriptSync(view ? view->page() : nullptr, script, timeoutMs);
}

// True once the condition, asked again and again, holds in the page; false when the time is up.
inline bool waitForJavaScript(QWebEnginePage *page, const QString &condition,
                              int timeoutMs = webtest::kLoadWait)
{
    const QString script = QStringLiteral("!!(") + condition + QLatin1Char(')');
    QElapsedTimer clock;
    clock.start();
    return waitUntil(
        [&] {
            const int left = int(qMax<qint64>(1, timeoutMs - clock.elapsed()));
            return evaluateJavaScriptSync(page, script, left) == QVariant(true);
        },
        timeoutMs);
}

// The page as text, as the engine gives it; empty when no answer came in time.
inline QString toPlainTextSync(QWebEnginePage *page, int timeoutMs = webtest::kScriptWait)
{
    const auto answer = std::make_shared<webtest::Answer<QString>>();
    page->toPlainText([answer](const QString &text) {
        answer->value = text;
        answer->arrived = true;
    });
    webtest::waitForAnswer(answer, timeoutMs);
    return answer->value;
}

// True when the load ends, within the time, with `ok` as its outcome.
inline bool loadSync(QWebEnginePage *page, const QUrl &url, bool ok = true,
                     int timeoutMs = webtest::kLoadWait)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->load(url);
    return webtest::loadEnded(finished, ok, timeoutMs);
}
inline bool setHtmlSync(QWebEnginePage *page, const QString &html,
                        int timeoutMs = webtest::kLoadWait)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->setHtml(html);
    return webtest::loadEnded(finished, true, timeoutMs);
}
