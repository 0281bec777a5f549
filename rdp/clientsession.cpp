/*
 * Turns one client process's signals into line findings, a log entry and at most a message box.
 * Output chunks go raw to the prompts and, split into lines, to m_said, from which the finish
 * handler has ClientExit derive the reason. A process that never starts takes the error handler
 * instead, and the two not-run methods serve callers that have no usable client. Each of these
 * endings removes the owned file before telling the person.
 */
#include "clientsession.h"

#include "clientexit.h"

#include <QDebug>
#include <QFile>
#include <QMessageBox>

ClientSession::ClientSession(QProcess *process, rdpclient::Prompts prompts, QStringList secrets,
                             QString ownedFile)
    : QObject(process), m_process(process), m_prompts(std::move(prompts)),
      m_secrets(std::move(secrets)), m_ownedFile(std::move(ownedFile))
{
    // Merged, so that error output also arrives through readyReadStandardOutput, the one output
    // signal connected here.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyReadStandardOutput, this, &ClientSession::onOutput);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ClientSession::onFinished);
    connect(process, &QProcess::errorOccurred, this, &ClientSession::onError);
}

ClientSession::~ClientSession()
{
    removeOwnedFile();
}

void ClientSession::onOutput()
{
    const QByteArray chunk = m_process->readAllStandardOutput();
    if (m_prompts.take)
        m_prompts.take(chunk);
    // Only whole lines count; a line longer than the bound is cut, not kept growing.
    m_partialLine += chunk;
    int end;
    // A chunk may end mid-line: "ab\ncd" hands over "ab" and keeps "cd" until the next chunk
    // completes it.
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        m_said.take(m_partialLine.left(end));
        m_partialLine.remove(0, end + 1);
    }
    if (m_partialLine.size() > kLineBytes)
        m_partialLine = m_partialLine.left(kLineBytes);
}

void ClientSession::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // Drains what is still buffered first, since the reason and last error below are read from
    // m_said.
    onOutput();
    // The last line, when the client ended without its newline.
    m_said.take(m_partialLine);
    m_partialLine.clear();
    const QByteArray lastError = m_said.lastError();
    const bool endedHere = m_process->property(kEndedHereProperty).toBool();
    const bool crashed = status == QProcess::CrashExit;
    // Either prompt callback may be unset; without this one, nothing counts as refused.
    const bool refused = m_prompts.certificateRefused && m_prompts.certificateRefused();
    const ClientExit::Reason reason = ClientExit::reasonFor(exitCode, crashed, refused, m_said);
    qDebug().noquote() << "rdp client ended:"
                       << (endedHere ? QStringLiteral("ended by this program")
                           : crashed ? QStringLiteral("ended by a signal")
                                     : QStringLiteral("exit code %1").arg(exitCode))
                       << "- last error:"
                       << (lastError.isEmpty() ? QStringLiteral("none")
                                               : QString::fromLocal8Bit(masked(lastError)))
                       << "- ending:"
                       << (endedHere ? QStringLiteral("here") : ClientExit::name(reason));
    removeOwnedFile();
    if (!endedHere)
        tell(ClientExit::message(reason));
}

void ClientSession::onError(QProcess::ProcessError error)
{
    // Other errors, such as a crash, are left to onFinished; a failed start never emits finished.
    // m_told prevents a second message after notFound or notFreerdp.
    if (error != QProcess::FailedToStart || m_told)
        return;
    qDebug().noquote() << "rdp client could not be started:" << m_process->errorString();
    removeOwnedFile();
    tell(ClientExit::message(ClientExit::Reason::Failed));
}

void ClientSession::notFound()
{
    removeOwnedFile();
    tell(ClientExit::notFoundMessage());
    m_told = true;
}

void ClientSession::notFreerdp(const QString &program)
{
    removeOwnedFile();
    tell(ClientExit::notFreerdpMessage(program));
    m_told = true;
}

void ClientSession::tell(const QString &text)
{
    // An empty message means this ending needs no telling.
    if (text.isEmpty())
        return;
    // Not modal: the portal stays usable, and no nested loop runs inside the process's signal.
    auto *box = new QMessageBox(QMessageBox::Warning, ClientExit::title(), text);
    box->setObjectName(QStringLiteral("clientExitMessage"));
    // The box has no parent, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void ClientSession::removeOwnedFile()
{
    if (!m_ownedFile.isEmpty())
        QFile::remove(m_ownedFile);
    // Cleared so that later calls, the destructor's included, do nothing.
    m_ownedFile.clear();
}

QByteArray ClientSession::masked(QByteArray text) const
{
    // An empty secret is skipped, because replacing an empty pattern would insert asterisks
    // throughout the text.
    for (const QString &secret : m_secrets)
        if (!secret.isEmpty())
            text.replace(secret.toLocal8Bit(), "******");
    return text;
}
