#include "identitycheck.h"

#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkReply>

IdentityCheck::IdentityCheck(const QUrl &url, std::function<QNetworkRequest()> makeRequest,
                             QObject *parent, int timeoutMs)
    : QObject(parent), m_url(url)
{
    qRegisterMetaType<IdentityAnswer>();
    // The manager and its reply live on the thread and go with it. Made there too: the first
    // manager of a run loads the network plugins, which need not hold up the window.
    connect(&m_thread, &QThread::started, [this, makeRequest, timeoutMs] {
        auto *manager = new QNetworkAccessManager;
        connect(&m_thread, &QThread::finished, manager, &QObject::deleteLater);
        QNetworkRequest request = makeRequest();
        request.setUrl(m_url);
        QNetworkReply *reply = manager->get(request);
        auto *guard = new IdentityReplyGuard(reply, timeoutMs);
        connect(reply, &QNetworkReply::finished, manager, [this, reply, guard] {
            m_answer = guard->answer();
            reply->deleteLater();
            m_hasAnswer = true;
            // Queued to this object's thread; a check destroyed by then takes the call with it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Nobody listening yet: the first listener gets it (connectNotify).
                    if (m_handedOver ||
                        !isSignalConnected(QMetaMethod::fromSignal(&IdentityCheck::answered)))
                        return;
                    m_handedOver = true;
                    emit answered(m_answer);
                },
                Qt::QueuedConnection);
        });
    });
    m_thread.setObjectName(QStringLiteral("identity check"));
    m_thread.start();
}

bool IdentityCheck::takeAnswer(IdentityAnswer *answer)
{
    if (m_handedOver || !m_hasAnswer.load())
        return false;
    m_handedOver = true;
    *answer = m_answer;
    return true;
}

void IdentityCheck::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&IdentityCheck::answered) || !m_hasAnswer.load() ||
        m_handedOver)
        return;
    // Not from inside connect(): the listener may not be ready for it yet.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_handedOver)
                return;
            m_handedOver = true;
            emit answered(m_answer);
        },
        Qt::QueuedConnection);
}

IdentityCheck::~IdentityCheck()
{
    m_thread.quit();
    m_thread.wait();
}
