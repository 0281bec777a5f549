#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// What a client's end means for the person: nothing after a session they closed, one short
// message after a failure.
class ClientExit
{
    Q_DECLARE_TR_FUNCTIONS(ClientExit)

public:
    enum class Reason
    {
        None,        // a session that ended normally
        Unreachable, // the desktop
        GatewayUnreachable,
        AuthenticationFailed,
        CertificateRefused,
        OptionsRejected,
        Dropped, // the desktop ended a session that was up, or its connection broke
        LoggedOff,
        Failed
    };

    // What the client's output said that tells its endings apart, taken a line at a time while
    // it runs; its size is bounded whatever the client prints.
    class Output
    {
    public:
        static constexpr int kLineBytes = 8 * 1024;

        void take(const QByteArray &line);
        // Every line of `output` in turn.
        void takeAll(const QByteArray &output);

        // The last line of level ERROR or FATAL, without the time stamp.
        QByteArray lastError() const { return m_lastError; }
        // The last line naming an ERRCONNECT_ code.
        QByteArray lastConnectError() const { return m_lastConnectError; }
        // An error line came from the gateway's part of the client.
        bool gatewayFailed() const { return m_gatewayFailed; }
        // The session had been up and then lost its connection: the client says so before it
        // retries, or gives up at once.
        bool connectionLost() const { return m_connectionLost; }
        // The client did not trust the server's certificate and gave up.
        bool certificateNotTrusted() const { return m_certificateNotTrusted; }
        // The client caught a termination signal, sent by whoever.
        bool terminated() const { return m_terminated; }

    private:
        QByteArray m_lastError;
        QByteArray m_lastConnectError;
        bool m_gatewayFailed = false;
        bool m_connectionLost = false;
        bool m_certificateNotTrusted = false;
        bool m_terminated = false;
    };

    // From the exit code of xfreerdp (FreeRDP 2 and 3 share the codes used here), whether the
    // process died of a signal this program did not send, whether the person refused the
    // certificate, and what the client said.
    static Reason reasonFor(int exitCode, bool crashed, bool certificateRefused,
                            const Output &said);
    // The same, from the client's output (one line or many).
    static Reason reasonFor(int exitCode, bool crashed, bool certificateRefused,
                            const QByteArray &output);
    // The message in the UI's language; empty for Reason::None.
    static QString message(Reason reason);
    // For the log: a short English name of the reason.
    static QString name(Reason reason);
    static QString notFoundMessage();
    // The program the settings name answers /version as no FreeRDP client does.
    static QString notFreerdpMessage(const QString &program);
    static QString title();
};
