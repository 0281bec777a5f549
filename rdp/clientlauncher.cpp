#include "clientlauncher.h"

#include "rdpclient.h"
#include "rdptranslator.h"

#include <QDebug>
#include <QProcess>

ProcessStarter defaultProcessStarter()
{
    return [](QProcess *process, const QString &program, const QStringList &arguments) {
        process->start(program, arguments, QIODevice::ReadWrite);
    };
}

QString maskedArgumentText(const QStringList &arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString &a : arguments)
        shown << (a.startsWith(QLatin1String("/gp:")) ? QStringLiteral("/gp:******") : a);
    return shown.join(QLatin1Char(' '));
}

QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, const ProcessStarter &start)
{
    auto *process = new QProcess(owner);
    QStringList arguments{rdpFilePath};
    arguments << rdp::translateFile(rdpFilePath);
    const QString program = rdpclient::program();
    qDebug().noquote() << "rdp client program:" << rdpclient::programName()
                       << (program.isEmpty() ? QStringLiteral("(not found)") : program);
    arguments = rdpclient::adaptArguments(program, arguments);
    rdpclient::attachPrompts(process);
    if (!program.isEmpty())
        start(process, program, arguments);
    qDebug().noquote() << "rdp client arguments:" << maskedArgumentText(arguments);
    return process;
}
