#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkReply;

// The server identity check of the login: which address is asked and what counts as a pass.
QString identityUrl(const QString &serverAddress);
// Passes only when the top-level member "isMe" is a JSON boolean, whatever its value.
bool identityAnswerPasses(const QByteArray &body);

// A check that has not ended by then has failed, like a server that cannot be reached.
constexpr int kIdentityTimeoutMs = 15000;
// The answer is a few bytes of JSON; a larger body is not an answer and is not read further.
constexpr qint64 kIdentityMaxBody = 64 * 1024;
// How much of an unexpected body the log shows.
constexpr int kIdentityLogPrefix = 200;

// What came back from one identity request, as far as the verdict and the log need it.
struct IdentityAnswer
{
    int networkError = 0; // QNetworkReply::NetworkError
    QString networkErrorName;
    QString networkErrorText; // Qt's text, any address in it without user info
    int httpStatus = 0;       // 0: no HTTP answer
    QStringList tlsErrors;
    QByteArray body; // at most kIdentityMaxBody bytes
    bool timedOut = false;
    bool tooLarge = false;
    bool certificateRefused = false; // by the private CA's rules, after Qt had taken it
};

struct IdentityVerdict
{
    bool passed = false;
    QString logLine; // what went wrong, or that the check passed; never credentials or cookies
};

IdentityVerdict judgeIdentityAnswer(const IdentityAnswer &answer);

// Bounds one identity reply in time and body size, and keeps what the verdict needs. It is a
// child of the reply: it goes with it.
class IdentityReplyGuard : public QObject
{
    Q_OBJECT

public:
    explicit IdentityReplyGuard(QNetworkReply *reply, int timeoutMs = kIdentityTimeoutMs,
                                qint64 maxBody = kIdentityMaxBody);
    static IdentityReplyGuard *of(QNetworkReply *reply);
    // Call once the reply has finished.
    IdentityAnswer answer() const;

private:
    QNetworkReply *m_reply;
    qint64 m_maxBody;
    QByteArray m_body;
    QStringList m_tlsErrors;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_certificateRefused = false;
};
