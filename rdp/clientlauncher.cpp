#include "clientlauncher.h"

#include "clientprobe.h"
#include "clientprocess.h"
#include "clientsession.h"
#include "connectionfile.h"
#include "freerdpdialect.h"
#include "rdpclient.h"
#include "rdptranslator.h"
#include "warmstart.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <memory>

ProcessStarter defaultProcessStarter()
{
    return [](QProcess *process, const QString &program, const QStringList &arguments) {
        process->start(program, arguments, QIODevice::ReadWrite);
    };
}

namespace {

// "/name:…", "+name" or "-name" gives "name": a letter or digit, then letters, digits and "-".
// By hand, not a pattern, whose first compile would fall on the first client start.
QString optionName(const QString &argument)
{
    using rdpclient::isOptionNameChar;
    if (argument.size() < 2 || !QStringLiteral("/+-").contains(argument[0]) ||
        !isOptionNameChar(argument[1], true))
        return QString();
    int end = 2;
    while (end < argument.size() && isOptionNameChar(argument[end], false))
        ++end;
    return argument.mid(1, end - 1);
}

} // namespace

QString maskedArgumentText(const QStringList &arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString &a : arguments)
        shown << rdp::maskedForLog(a);
    return shown.join(QLatin1Char(' '));
}

QString gatewayPassword(const QStringList &freerdp2Options)
{
    for (const QString &o : freerdp2Options)
        if (o.startsWith(QLatin1String("/gp:")))
            return o.mid(4);
    return QString();
}

QStringList keepOffered(const QStringList &arguments, const QSet<QString> &offered)
{
    if (offered.isEmpty() || arguments.isEmpty())
        return arguments;
    QStringList kept{arguments.first()};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString name = optionName(arguments[i]);
        if (!name.isEmpty() && !offered.contains(name)) {
            qDebug().noquote() << "rdp client does not offer" << ("/" + name) << "- left out";
            continue;
        }
        kept << arguments[i];
    }
    return kept;
}

QByteArray argumentLines(const QStringList &arguments)
{
    QByteArray text;
    for (const QString &a : arguments) {
        if (a.contains(QLatin1Char('\n')) || a.contains(QLatin1Char('\r')) ||
            a.contains(QChar(0))) {
            qDebug().noquote() << "rdp client argument with a line break left out:"
                               << maskedArgumentText({a.left(a.indexOf(QLatin1Char(':')) + 1)});
            continue;
        }
        text += a.toLocal8Bit() + '\n';
    }
    return text;
}

namespace {

// Whoever holds the process learns of a start that will not come the way they learn of a failed
// one, after they have had the chance to connect. A stub that waits for the client is let go: its
// end is this program's.
void failLater(QProcess *process)
{
    if (process->state() != QProcess::NotRunning) {
        process->setProperty(ClientSession::kEndedHereProperty, true);
        process->closeWriteChannel();
    }
    QMetaObject::invokeMethod(
        process, [process] { emit process->errorOccurred(QProcess::FailedToStart); },
        Qt::QueuedConnection);
}

// A stub's start: the stub told to become the client.
void becomeClient(QProcess *stub, const QString &program, const QStringList &arguments,
                  const QByteArrayList &addedEnvironment)
{
    if (WarmStart::become(stub, program, arguments, addedEnvironment))
        return;
    // The stub is gone or deaf: what the person hears is that the client did not start, not that
    // a process of ours ended.
    qDebug().noquote() << "rdp client stub could not be told the client";
    failLater(stub);
    stub->kill();
}

// The arguments for a known client: the copy, then the options in its dialect and only those it
// offers.
QStringList clientArguments(const rdpclient::ClientInfo &info, const QString &filePath,
                            const QStringList &options)
{
    const int major = qMax(2, info.majorVersion);
    const int minor = info.version.section(QLatin1Char('.'), 1, 1).toInt();
    QStringList arguments{filePath};
    arguments << keepOffered(QStringList{QString()} + rdp::toDialect(options, major, minor),
                             info.offered)
                     .mid(1);
    if (major < 3 && rdpclient::asksForGatewayPassword(info.majorVersion))
        arguments.erase(
            std::remove_if(arguments.begin(), arguments.end(),
                           [](const QString &a) { return a.startsWith(QLatin1String("/gp:")); }),
            arguments.end());
    return arguments;
}

// With the gateway password hidden. Written once the client is on its way: the two lines take a
// fair share of the time the start itself takes.
void logArguments(const rdpclient::ClientInfo &info, const QStringList &arguments)
{
    qDebug().noquote() << "rdp client program:" << info.program
                       << (info.version.isEmpty()
                               ? QString()
                               : QStringLiteral("(FreeRDP %1)").arg(info.version));
    qDebug().noquote() << "rdp client arguments:" << maskedArgumentText(arguments);
}

bool failedAtOnce(const QProcess *process)
{
    return process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart;
}

// The client through the stream it was started with.
void giveArguments(QProcess *process, rdpclient::ArgumentStream &stream,
                   const QStringList &arguments)
{
    if (!stream.send(argumentLines(arguments)) && process->state() != QProcess::NotRunning) {
        // Its end is what the person hears.
        qDebug().noquote() << "rdp client could not be given its arguments";
        process->kill();
    }
}

// FreeRDP 3 started on its own reads its arguments from a stream only it holds; what no stream
// can be had for gets them as below.
bool startWithStream(QProcess *process, rdpclient::ArgumentStream &stream, const QString &program,
                     const ProcessStarter &start)
{
    if (!stream.isOpen())
        return false;
    auto *client = dynamic_cast<ClientProcess *>(process);
    if (client)
        client->keepDescriptor(stream.clientEnd());
    stream.handOver();
    start(process, program, {stream.option()});
    stream.handedOver();
    if (client)
        client->keepDescriptor(-1);
    return true;
}

void startClient(QProcess *process, ClientSession *session, const rdpclient::ClientInfo &info,
                 const QString &filePath, const QStringList &options, const ProcessStarter &start,
                 bool direct)
{
    if (info.program.isEmpty()) {
        qDebug().noquote() << "rdp client program:" << rdpclient::programName() << "(not found)";
        qDebug().noquote() << "rdp client arguments:"
                           << maskedArgumentText(QStringList{filePath} + options);
        session->notFound();
        failLater(process);
        return;
    }
    if (info.majorVersion == 0) {
        // A program that does not say it is FreeRDP would be run on the portal's file as on
        // anything else: a shell runs it as a script.
        qDebug().noquote() << "rdp client program:" << info.program
                           << "does not answer /version as FreeRDP does - not started";
        session->notFreerdp(info.program);
        failLater(process);
        return;
    }
    const QStringList arguments = clientArguments(info, filePath, options);
    if (info.majorVersion < 3) {
        // FreeRDP 2 reads the arguments only from its command line, where any local user can read
        // them. It asks for a gateway password it was not given on its terminal, and the prompts
        // answer that from the file; a client not known to ask gets /gp:, which it blanks once
        // parsed.
        start(process, info.program, arguments);
        logArguments(info, arguments);
        return;
    }
    if (direct) {
        rdpclient::ArgumentStream stream;
        if (startWithStream(process, stream, info.program, start)) {
            if (!failedAtOnce(process))
                giveArguments(process, stream, arguments);
            logArguments(info, arguments);
            return;
        }
    }
    // A stub has its descriptors already: through one, FreeRDP 3 reads them from a variable that
    // only this user (and root) can read in /proc/<pid>/environ. The gateway password is on no
    // command line either way.
    const QString option =
        QStringLiteral("/args-from:env:") + QString::fromLatin1(kArgumentsVariable);
    if (!direct) {
        // Put on top of the environment by the stub's request itself: this program's own is not
        // turned into a QProcessEnvironment and back on the path to the start.
        becomeClient(process, info.program, {option},
                     {QByteArray(kArgumentsVariable) + '=' + argumentLines(arguments)});
        logArguments(info, arguments);
        return;
    }
    QProcessEnvironment env = process->processEnvironment().isEmpty()
                                  ? QProcessEnvironment::systemEnvironment()
                                  : process->processEnvironment();
    env.insert(QString::fromLatin1(kArgumentsVariable),
               QString::fromLocal8Bit(argumentLines(arguments)));
    process->setProcessEnvironment(env);
    start(process, info.program, {option});
    logArguments(info, arguments);
}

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

// Scaled to fit, not cut off at the lower right.
QStringList optionsForHead(const QByteArray &head)
{
    const rdp::ConnectionFile file(rdp::searchableText(head));
    return rdp::translateOptions(file, fullscreenArea(file.flag("use multimon")));
}

} // namespace

QStringList rdpClientOptions(const QString &rdpFilePath)
{
    return optionsForHead(rdp::readFileHead(rdpFilePath));
}

namespace {

// What a client is given from the saved file.
struct Prepared
{
    QStringList options;
    // The file the client reads: the saved file itself, or its settings copy; empty when no copy
    // could be written.
    QString filePath;
    QString ownedFile; // the copy, which goes with the client; empty when there is none
    QString password;
};

// `copy`, the copy's file made ahead, is left open when the client needs no copy: the caller
// drops it once the client has started, off the path to the start.
Prepared prepare(const QString &rdpFilePath, rdp::PrivateFile &copy)
{
    // Read once: the options and what the client is given come from the same bytes. The
    // translator sees the file as saved; the client gets only its settings lines. A saved file
    // that holds nothing else is given as it is, which saves writing its copy: it lies where only
    // this user writes, and nothing writes it once saved.
    const QByteArray content = rdp::readSavedFile(rdpFilePath);
    Prepared p;
    p.options = optionsForHead(content.left(rdp::kFileHeadBytes));
    if (rdpFilePath.endsWith(QLatin1String(".rdp")) && rdp::holdsOnlySettings(content)) {
        p.filePath = rdpFilePath;
    } else {
        p.filePath = rdp::writeSettingsCopy(rdpFilePath, content, std::move(copy));
        p.ownedFile = p.filePath;
    }
    p.password = gatewayPassword(p.options);
    return p;
}

void logNoCopy(const QString &rdpFilePath)
{
    // Never the saved file itself: its other lines are what the copy keeps from the client.
    qDebug().noquote() << "rdp client not started: no settings copy could be written beside"
                       << rdpFilePath;
}

// A known FreeRDP 3 started on its own: the client runs first and loads while its file is read,
// translated and copied, then reads its arguments from a stream that nothing else sees. False when
// no stream can be had; nothing has started then.
bool startBeforeReading(QProcess *process, ClientSession *session, const QString &rdpFilePath,
                        const rdpclient::ClientInfo &info, const ProcessStarter &start,
                        rdp::PrivateFile &copy)
{
    rdpclient::ArgumentStream stream;
    if (!stream.isOpen())
        return false;
    startWithStream(process, stream, info.program, start);
    if (failedAtOnce(process))
        return true; // said already
    const Prepared p = prepare(rdpFilePath, copy);
    session->fileRead(p.ownedFile, p.password);
    if (p.filePath.isEmpty()) {
        logNoCopy(rdpFilePath);
        failLater(process);
        process->kill();
        return true;
    }
    const QStringList arguments = clientArguments(info, p.filePath, p.options);
    giveArguments(process, stream, arguments);
    logArguments(info, arguments);
    return true;
}

// What looks after the client, on its process before the start: it sets the output channels,
// and hears a start that fails at once.
ClientSession *attachSession(QProcess *process)
{
    return new ClientSession(process, rdpclient::attachPrompts(process, {}), {}, QString());
}

QProcess *launchOn(QProcess *process, ClientSession *session, const QString &rdpFilePath,
                   const ProcessStarter &start, bool direct, LaunchPlan plan)
{
    ClientProbe *probe = ClientProbe::instance();
    const QString program = plan.program;
    if (direct && probe->knows(program)) {
        const rdpclient::ClientInfo info = probe->info(program);
        if (!info.program.isEmpty() && info.majorVersion >= 3 &&
            startBeforeReading(process, session, rdpFilePath, info, start, plan.copy))
            return process;
    }

    const Prepared p = prepare(rdpFilePath, plan.copy);
    session->fileRead(p.ownedFile, p.password);
    if (p.filePath.isEmpty()) {
        logNoCopy(rdpFilePath);
        failLater(process);
        return process;
    }
    if (probe->knows(program)) {
        startClient(process, session, probe->info(program), p.filePath, p.options, start, direct);
        return process;
    }
    // The first download of a run may come before the probe has its answers.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(probe, &ClientProbe::learned, process, [=](const QString &learned) {
            if (learned != program)
                return;
            QObject::disconnect(*connection);
            startClient(process, session, probe->info(program), p.filePath, p.options, start,
                        direct);
        });
    probe->learn(program);
    return process;
}

} // namespace

QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, const ProcessStarter &start)
{
    auto *process = new ClientProcess(owner, rdpclient::sharesTerminal());
    return launchOn(process, attachSession(process), rdpFilePath, start, true, programOnlyPlan());
}

QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, WarmStart *warm)
{
    return launchRdpClient(owner, rdpFilePath, warm, programOnlyPlan());
}

LaunchPlan programOnlyPlan()
{
    return {rdpclient::program(), {}, {}, nullptr};
}

LaunchPlan planLaunch(const QString &rdpFilePath, const WarmStart *warm)
{
    LaunchPlan plan{rdpclient::program(), rdp::reserveSettingsCopy(rdpFilePath), {}, nullptr};
    if (!warm || !warm->startsStubs()) {
        plan.process.reset(new ClientProcess(nullptr, rdpclient::sharesTerminal()));
        plan.session = attachSession(plan.process.get());
    }
    return plan;
}

QProcess *launchRdpClient(QObject *owner, const QString &rdpFilePath, WarmStart *warm,
                          LaunchPlan plan)
{
    if (plan.process) {
        QProcess *process = plan.process.release();
        process->setParent(owner);
        return launchOn(process, plan.session, rdpFilePath, defaultProcessStarter(), true,
                        std::move(plan));
    }
    QProcess *stub = warm ? warm->take(owner) : nullptr;
    if (!stub) {
        auto *process = new ClientProcess(owner, rdpclient::sharesTerminal());
        return launchOn(process, attachSession(process), rdpFilePath, defaultProcessStarter(), true,
                        std::move(plan));
    }
    return launchOn(
        stub, attachSession(stub), rdpFilePath,
        [](QProcess *process, const QString &program, const QStringList &arguments) {
            becomeClient(process, program, arguments, {});
        },
        false, std::move(plan));
}
