/*
 * Builds the address of the server identity check, bounds its reply in time and size, and turns
 * what came back into a verdict with a log line. IdentityReplyGuard attaches itself to a reply and
 * gathers body and TLS errors from its signals; after the reply has finished, answer() packs them
 * into an IdentityAnswer, which judgeIdentityAnswer weighs without touching the network. The
 * guard's flags record why it aborted, because the reply's own error then tells only of a
 * cancelled operation.
 */
#include "identity.h"

#include "catrust.h"
#include "serveraddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>

namespace {
const QString kIdentityPath = QStringLiteral("public/velbay-identify/is-me.do");
}

// An address with a scheme keeps it and any path, so a missing slash is added before joining; one
// without a scheme is asked over https.
QString identityUrl(const QString &serverAddress)
{
    if (hasScheme(serverAddress)) {
        QString url = serverAddress;
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
        return url + kIdentityPath;
    }
    return QStringLiteral("https://%1/public/velbay-identify/is-me.do").arg(serverAddress);
}

bool identityAnswerPasses(const QByteArray &body)
{
    // Malformed JSON, or a top level that is not an object, gives an empty object here; the lookup
    // then yields no boolean and the check fails.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    return object.value(QLatin1String("isMe")).isBool();
}

namespace {

// The start of a body as one log-safe line: control characters and quotes escaped.
QString bodyPrefix(const QByteArray &body)
{
    // The cut counts bytes and may split a UTF-8 character, which then decodes to a replacement
    // character.
    const QString text = QString::fromUtf8(body.left(kIdentityLogPrefix));
    QString out;
    for (const QChar c : text) {
        // The backslash is escaped too, so that a real line break, logged as \n, differs from a
        // backslash and an n in the body.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F ||
                 c.category() == QChar::Separator_Line ||
                 c.category() == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (body.size() > kIdentityLogPrefix)
        out += QStringLiteral("...");
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

IdentityVerdict judgeIdentityAnswer(const IdentityAnswer &a)
{
    IdentityVerdict v;
    // Network error, HTTP status and TLS errors do not enter the verdict directly; they only
    // explain it in the log line.
    v.passed = !a.timedOut && !a.tooLarge && !a.certificateRefused && identityAnswerPasses(a.body);
    QStringList parts;
    // The guard's own reasons come first: its abort also sets a network error, which would hide
    // the cause.
    if (a.timedOut)
        parts << QStringLiteral("no answer within %1 s").arg(kIdentityTimeoutMs / 1000);
    else if (a.tooLarge)
        parts << QStringLiteral("answer larger than %1 bytes").arg(kIdentityMaxBody);
    else if (a.networkError != 0)
        parts
            << QStringLiteral("network error %1 (%2)").arg(a.networkErrorName, a.networkErrorText);
    if (a.httpStatus != 0)
        parts << QStringLiteral("HTTP status %1").arg(a.httpStatus);
    if (!a.tlsErrors.isEmpty())
        parts << QStringLiteral("TLS errors: ") + a.tlsErrors.join(QStringLiteral("; "));
    if (!v.passed) {
        if (a.body.isEmpty())
            parts << QStringLiteral("empty body");
        else
            parts << QStringLiteral("body of %1 bytes that is not the expected answer: %2")
                         .arg(a.body.size())
                         .arg(bodyPrefix(a.body));
    }
    v.logLine = (v.passed ? QStringLiteral("identity check passed: ")
                          : QStringLiteral("identity check failed: ")) +
                parts.join(QStringLiteral(", "));
    return v;
}

IdentityReplyGuard::IdentityReplyGuard(QNetworkReply *reply, int timeoutMs, qint64 maxBody)
    : QObject(reply), m_reply(reply), m_maxBody(maxBody)
{
    // Once the cap is passed nothing is read any more, so the transfer stalls until the abort.
    reply->setReadBufferSize(maxBody + 1);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
        // Set before abort(), which finishes the reply at once, so that a finished handler calling
        // answer() already sees the flag.
        m_timedOut = true;
        m_reply->abort();
    });
    timer->start(timeoutMs);
    // Without this the timer could still fire on a finished reply and mark it as timed out.
    connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        if (m_tooLarge || m_certificateRefused)
            return;
        // Asks for one byte beyond the cap to tell full from too large: with a cap of 65536, a
        // body of 65536 bytes is kept and byte 65537 trips the check below.
        m_body += m_reply->read(m_maxBody + 1 - m_body.size());
        if (m_body.size() > m_maxBody) {
            m_tooLarge = true;
            // One byte more than the log shows, so that bodyPrefix still sees a longer body and
            // adds its dots.
            m_body.truncate(kIdentityLogPrefix + 1);
            // Not from inside the reply's own signal: abort() finishes the reply at once.
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        for (const QSslError &e : errors)
            m_tlsErrors << e.errorString();
    });
    // Qt takes a certificate of the private CA on laxer rules than the embedded browser (a name
    // in the subject alone, a SHA-1 signature): the check would pass and the portal then fail.
    connect(reply, &QNetworkReply::encrypted, this, [this] {
        const QSslConfiguration tls = m_reply->sslConfiguration();
        // With verification off there is no accepted chain to judge, so the private CA's rules do
        // not apply.
        if (tls.peerVerifyMode() == QSslSocket::VerifyNone ||
            privateChainAcceptable(tls.peerCertificateChain(), m_reply->url().host(),
                                   privateCaCertificates()))
            return;
        m_certificateRefused = true;
        m_tlsErrors << QStringLiteral("the certificate from the private CA breaks the browser's "
                                      "rules (name in the alternative names, SHA-256, key size)");
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
}

IdentityReplyGuard *IdentityReplyGuard::of(QNetworkReply *reply)
{
    // The constructor makes the guard a direct child of its reply, which is how it is found again;
    // null without a reply or a guard.
    return reply ? reply->findChild<IdentityReplyGuard *>(QString(), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

IdentityAnswer IdentityReplyGuard::answer() const
{
    IdentityAnswer a;
    a.timedOut = m_timedOut;
    a.tooLarge = m_tooLarge;
    a.tlsErrors = m_tlsErrors;
    a.certificateRefused = m_certificateRefused;
    a.body = m_body;
    // Fetches what arrived but was not yet read by the readyRead handler. These bytes go into the
    // returned copy, not into m_body, and the reply hands them out once, so a second call would
    // lack them.
    if (!m_tooLarge && !m_timedOut && !m_certificateRefused && m_body.size() < m_maxBody)
        a.body += m_reply->read(m_maxBody + 1 - m_body.size());
    if (a.body.size() > m_maxBody) {
        a.tooLarge = true;
        a.body.truncate(kIdentityLogPrefix + 1);
    }
    a.networkError = int(m_reply->error());
    a.networkErrorName = QString::fromLatin1(
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(m_reply->error()));
    // Some error texts quote the address; it must not carry a password typed into it.
    const QUrl url = m_reply->url();
    a.networkErrorText =
        m_reply->errorString().replace(url.toString(), url.toString(QUrl::RemoveUserInfo));
    // Without an HTTP answer the attribute is invalid and converts to 0, the value that
    // judgeIdentityAnswer leaves out of the log.
    a.httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return a;
}
