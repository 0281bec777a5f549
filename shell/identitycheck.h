#pragma once

#include "identity.h"

#include <QNetworkRequest>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>

// One identity request, made, sent and answered on a thread of its own: the TLS set-up and
// handshake take their steps there, whatever the GUI thread is busy with meanwhile (the web
// engine's start blocks it for a while). The answer comes on the thread that made the check.
class IdentityCheck : public QObject
{
    Q_OBJECT

public:
    // `makeRequest` runs on the check's thread and asks `url`.
    IdentityCheck(const QUrl &url, std::function<QNetworkRequest()> makeRequest,
                  QObject *parent = nullptr, int timeoutMs = kIdentityTimeoutMs);
    // A check still under way is abandoned: nothing more is read, and no answer comes.
    ~IdentityCheck() override;

    QUrl url() const { return m_url; }
    // True from the moment the answer is in, before it has been handed over.
    bool hasAnswer() const { return m_hasAnswer.load(); }
    // The answer if it is in and not yet handed over, handed over now instead of by `answered`,
    // which then never comes.
    bool takeAnswer(IdentityAnswer *answer);

signals:
    // Once. An answer that comes before anyone listens waits for the first listener.
    void answered(const IdentityAnswer &answer);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    QUrl m_url;
    QThread m_thread;
    std::atomic<bool> m_hasAnswer{false};
    // Written on the check's thread before m_hasAnswer is set, read here only after.
    IdentityAnswer m_answer;
    bool m_handedOver = false;
};

Q_DECLARE_METATYPE(IdentityAnswer)
