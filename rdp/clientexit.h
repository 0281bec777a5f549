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
        None, // a session that ended normally
        Unreachable,
        AuthenticationFailed,
        CertificateRefused,
        OptionsRejected,
        Failed
    };

    // From the exit code of xfreerdp (FreeRDP 2 and 3 share the codes used here), whether the
    // process died of a signal this program did not send, whether the person refused the
    // certificate, and the client's last error line.
    static Reason reasonFor(int exitCode, bool crashed, bool certificateRefused,
                            const QByteArray &lastErrorLine);
    // The client's last log line of level ERROR or FATAL in its output, without the time stamp.
    static QByteArray lastErrorLine(const QByteArray &output);
    // The message in the UI's language; empty for Reason::None.
    static QString message(Reason reason);
    static QString notFoundMessage();
    // The program the settings name answers /version as no FreeRDP client does.
    static QString notFreerdpMessage(const QString &program);
    static QString title();
};
