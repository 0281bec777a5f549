#pragma once

#include "clientexit.h"
#include "rdpclient.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

// Looks after one started client: reads its output (handing it to the prompts), keeps what its
// lines say about how it ends, logs its end with the exit code, tells the person in one short
// message when it failed or the session was lost, and removes the file made for it. A child of the
// client's process object.
class ClientSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLineBytes = ClientExit::Output::kLineBytes;
    // Set on the process object when this program ends the client (its page went away).
    static constexpr const char *kEndedHereProperty = "skyloftEndedHere";

    // `secrets` are masked wherever the client's output is logged; `ownedFile` is removed when
    // the client has ended or could not start.
    ClientSession(QProcess *process, rdpclient::Prompts prompts, QStringList secrets,
                  QString ownedFile);
    ~ClientSession() override;

    // No client program was found: the person is told, the file goes.
    void notFound();
    // The program found is no FreeRDP client: the person is told, the file goes.
    void notFreerdp(const QString &program);

private:
    void onOutput();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void tell(const QString &text);
    void removeOwnedFile();
    QByteArray masked(QByteArray text) const;

    QProcess *m_process;
    rdpclient::Prompts m_prompts;
    QStringList m_secrets;
    QString m_ownedFile;
    QByteArray m_partialLine;
    ClientExit::Output m_said;
    bool m_told = false;
};
