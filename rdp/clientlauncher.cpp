#include "clientlauncher.h"

#include "clientarguments.h"
#include "clientprobe.h"
#include "clientprocess.h"
#include "clientsession.h"
#include "clienttrust.h"
#include "connectionfile.h"
#include "rdpclient.h"
#include "settings.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <memory>

ProcessStarter defaultProcessStarter()
{
    return [](QProcess *process, const QString &program, const QStringList &arguments) {
        process->start(program, arguments, QIODevice::ReadWrite);
    };
}

namespace {

// What a fullscreen session fills, in device pixels: every monitor's desktop with multimon,
// otherwise the primary screen. Invalid without a screen, and then nothing is scaled.
QSize fullscreenArea(bool allMonitors)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize area = allMonitors ? screen->virtualGeometry().size() : screen->geometry().size();
    return area * screen->devicePixelRatio();
}

rdp::ClientOptions optionsFor(const rdp::ConnectionFile &file)
{
    return rdp::clientOptions(file, fullscreenArea(file.flag("use multimon")));
}

rdp::ClientKind kindOf(const rdpclient::ClientInfo &info)
{
    rdp::ClientKind kind;
    kind.major = qMax(2, info.majorVersion);
    kind.minor = info.version.section(QLatin1Char('.'), 1, 1).toInt();
    kind.offered = info.offered;
    kind.asksGatewayPassword = rdpclient::asksForGatewayPassword(info.majorVersion);
    return kind;
}

// What the questions the client may ask can be filled with, and whom they are about.
ClientPrompter::Known knownFor(const rdp::ConnectionFile &file, const rdp::ClientOptions &options)
{
    ClientPrompter::Known known;
    known.desktop = QString::fromUtf8(file.text("full address"));
    const int port = file.integer("server port").value_or(0);
    if (!known.desktop.isEmpty() && port > 0 && !known.desktop.contains(QLatin1Char(':')))
        known.desktop += QLatin1Char(':') + QString::number(port);
    known.user = QString::fromUtf8(file.text("username"));
    known.domain = QString::fromUtf8(file.text("domain"));
    known.gateway = options.gateway.host;
    known.gatewayUser = options.gateway.user;
    known.gatewayDomain = options.gateway.domain;
    known.gatewayPassword = options.gateway.password;
    return known;
}

// Whoever holds the process learns of a start that will not come the way they learn of a failed
// one, after they have had the chance to connect.
void failLater(QProcess *process)
{
    QMetaObject::invokeMethod(
        process, [process] { emit process->errorOccurred(QProcess::FailedToStart); },
        Qt::QueuedConnection);
}

void logStart(const rdpclient::ClientInfo &info, const QString &arguments)
{
    qDebug().noquote() << "rdp client program:" << info.program
                       << (info.version.isEmpty()
                               ? QString()
                               : QStringLiteral("(FreeRDP %1)").arg(info.version));
    qDebug().noquote() << "rdp client arguments:" << arguments;
}

// FreeRDP 3 reads its arguments from a stream only it holds, or where the platform has none,
// from a variable of its environment: the gateway password is on no command line.
void startReadingArguments(ClientProcess *process, const QString &program,
                           const QStringList &arguments, const ProcessStarter &start)
{
    rdpclient::ArgumentStream stream;
    if (!stream.isOpen()) {
        QProcessEnvironment env = process->processEnvironment().isEmpty()
                                      ? QProcessEnvironment::systemEnvironment()
                                      : process->processEnvironment();
        env.insert(QStringLiteral("SKYLOFT_RDP_ARGS"),
                   QString::fromLocal8Bit(rdp::argumentLines(arguments)));
        process->setProcessEnvironment(env);
        start(process, program, {QStringLiteral("/args-from:env:SKYLOFT_RDP_ARGS")});
        return;
    }
    process->keepDescriptor(stream.clientEnd());
    stream.handOver();
    start(process, program, {stream.option()});
    stream.handedOver();
    process->keepDescriptor(-1);
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart)
        return; // said already
    if (!stream.send(rdp::argumentLines(arguments)) && process->state() != QProcess::NotRunning) {
        // Its end is what the person hears.
        qDebug().noquote() << "rdp client could not be given its arguments";
        process->kill();
    }
}

void startClient(ClientProcess *process, ClientSession *session, const rdpclient::ClientInfo &info,
                 const QString &filePath, const rdp::ClientOptions &options,
                 const ProcessStarter &start)
{
    if (info.program.isEmpty()) {
        qDebug().noquote() << "rdp client program:" << rdpclient::programName() << "(not found)";
        qDebug().noquote() << "rdp client arguments:"
                           << rdp::clientArguments(filePath, options, rdp::ClientKind()).logged;
        session->notFound();
        failLater(process);
        return;
    }
    if (info.majorVersion == 0 && rdpclient::learnsFromProgram()) {
        // A program that does not say it is FreeRDP would be run on the portal's file as on
        // anything else: a shell runs it as a script. Where the client is not asked (Windows),
        // nothing is known of it, and it is started in the FreeRDP 2 form.
        qDebug().noquote() << "rdp client program:" << info.program
                           << "does not answer /version as FreeRDP does - not started";
        session->notFreerdp(info.program);
        failLater(process);
        return;
    }
    const rdp::ClientArguments arguments = rdp::clientArguments(filePath, options, kindOf(info));
    // The administrator's CAs vouch for a server's certificate to the client too.
    const QString cafile = readClientConfig(QStringLiteral("cafile"));
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment env = rdpclient::promptEnvironment(system, info.majorVersion);
    if (!cafile.isEmpty())
        env = rdp::clientTrustEnvironment(
            env, cafile, rdpclient::downloadDirectory() + QStringLiteral("/client-ca"));
    if (env != system)
        process->setProcessEnvironment(env);
    if (info.majorVersion < 3) {
        // FreeRDP 2 reads the arguments only from its command line, where any local user can read
        // them. It asks for a gateway password it was not given on its terminal, and the prompts
        // answer that from the file; a client not known to ask gets /gp:, which it blanks once
        // parsed.
        start(process, info.program, arguments.arguments);
    } else {
        startReadingArguments(process, info.program, arguments.arguments, start);
    }
    logStart(info, arguments.logged);
}

} // namespace

QStringList rdpClientOptions(const QString &rdpFilePath)
{
    const rdp::ConnectionFile file(rdp::searchableText(rdp::readFileHead(rdpFilePath)));
    return rdp::clientArguments(QString(), optionsFor(file), rdp::ClientKind()).arguments.mid(1);
}

QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, const ProcessStarter &start)
{
    // Read once: the options and what the client is given come from the same bytes. The options
    // are made from the file as saved; the client gets only its settings lines. A saved file that
    // holds nothing else is given as it is: it lies where only this user writes, and nothing
    // writes it once saved.
    const QByteArray content = rdp::readSavedFile(rdpFilePath);
    const rdp::ConnectionFile file(rdp::searchableText(content.left(rdp::kFileHeadBytes)));
    const rdp::ClientOptions options = optionsFor(file);
    QString filePath = rdpFilePath, ownedFile;
    if (!rdpFilePath.endsWith(QLatin1String(".rdp")) || !rdp::holdsOnlySettings(content)) {
        filePath = ownedFile = rdp::writeSettingsCopy(rdpFilePath, content);
    }

    auto *process = new ClientProcess(owner);
    const QString password = options.gateway.password;
    auto *session =
        new ClientSession(process, rdpclient::attachPrompts(process, knownFor(file, options)),
                          password.isEmpty() ? QStringList() : QStringList{password}, ownedFile);
    if (filePath.isEmpty()) {
        // Never the saved file itself: its other lines are what the copy keeps from the client.
        qDebug().noquote() << "rdp client not started: no settings copy could be written beside"
                           << rdpFilePath;
        failLater(process);
        return process;
    }

    ClientProbe *probe = ClientProbe::instance();
    const QString program = rdpclient::program();
    if (probe->knows(program)) {
        startClient(process, session, probe->info(program), filePath, options, start);
        return process;
    }
    // The first download of a run may come before the probe has its answers.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(probe, &ClientProbe::learned, process, [=](const QString &learned) {
            if (learned != program)
                return;
            QObject::disconnect(*connection);
            startClient(process, session, probe->info(program), filePath, options, start);
        });
    probe->learn(program);
    return process;
}
