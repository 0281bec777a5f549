/*
 * Finds out a client program's version and options by running it with /version and then /help, and
 * keeps the result in memory. learn() starts the chain, ask() runs one process and hands its
 * output to a continuation, learnedFrom() reads both answers, and finish() records them and emits
 * learned(). A program stays in m_underWay in between, so a second learn() starts nothing. Callers
 * test knows() first and otherwise wait for learned(), because info() returns a default entry
 * until then.
 */
#include "clientprobe.h"

#include "rdpclient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <memory>

namespace rdpclient {

QString versionIn(const QByteArray &output)
{
    static const QRegularExpression re(QStringLiteral("FreeRDP version (\\d+(?:\\.\\d+)*)"));
    const auto m = re.match(QString::fromLocal8Bit(output));
    return m.hasMatch() ? m.captured(1) : QString();
}

// An empty version converts to 0, the value that stands for unknown; "3.10.3" gives 3.
int majorOf(const QString &version)
{
    return version.section(QLatin1Char('.'), 0, 0).toInt();
}

bool isOptionNameChar(QChar c, bool first)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (!first && c == QLatin1Char('-'));
}

QSet<QString> optionsInHelp(const QByteArray &help)
{
    // Text with less than two blanks before the sign is not taken as an option. The sign is
    // dropped and the name ends at the first other character, so "  /gateway:" gives "gateway".
    static const QRegularExpression line(QStringLiteral("^\\s{2,}[/+-]([A-Za-z0-9][A-Za-z0-9-]*)"),
                                         QRegularExpression::MultilineOption);
    QSet<QString> names;
    auto it = line.globalMatch(QString::fromLocal8Bit(help));
    while (it.hasNext())
        names.insert(it.next().captured(1));
    return names;
}

QSet<QString> knownOptions(int majorVersion)
{
    // Stock FreeRDP 2.x lists these whatever it was built with; /multimedia (TSMF) is a build
    // choice that Debian leaves out, so it is not among them.
    if (majorVersion == 2)
        return {QStringLiteral("g"),
                QStringLiteral("gu"),
                QStringLiteral("gp"),
                QStringLiteral("gd"),
                QStringLiteral("gt"),
                QStringLiteral("gateway-usage-method"),
                QStringLiteral("multimon"),
                QStringLiteral("f"),
                QStringLiteral("audio-mode"),
                QStringLiteral("window-drag"),
                QStringLiteral("offscreen-cache"),
                QStringLiteral("glyph-cache"),
                QStringLiteral("bitmap-cache"),
                QStringLiteral("multitouch"),
                QStringLiteral("gdi"),
                QStringLiteral("rfx"),
                QStringLiteral("usb"),
                QStringLiteral("size"),
                QStringLiteral("smart-sizing"),
                QStringLiteral("dynamic-resolution"),
                QStringLiteral("v"),
                QStringLiteral("u"),
                QStringLiteral("d"),
                QStringLiteral("p"),
                QStringLiteral("cert"),
                QStringLiteral("video"),
                QStringLiteral("auto-reconnect"),
                QStringLiteral("auto-reconnect-max-retries")};
    return {};
}

ClientInfo learnedFrom(const QString &program, const QByteArray &versionOutput,
                       const QByteArray &helpOutput)
{
    ClientInfo info;
    info.program = program;
    info.version = versionIn(versionOutput);
    // Stays 0 without a version. Only then does the display message below count, so majorVersion
    // can be 2 while version is empty.
    info.majorVersion = majorOf(info.version);
    // FreeRDP 3 answers /version without a display; FreeRDP 2 opens the display first and says
    // nothing when there is none.
    if (info.majorVersion == 0 && versionOutput.contains("failed to open display"))
        info.majorVersion = 2;
    info.offered = optionsInHelp(helpOutput);
    // Must be read before the fallback fills the set, or the known list would pass for the help's
    // own.
    info.optionsFromHelp = !info.offered.isEmpty();
    if (info.offered.isEmpty())
        info.offered = knownOptions(info.majorVersion);
    return info;
}

} // namespace rdpclient

ClientProbe *ClientProbe::instance()
{
    // The application owns the probe and deletes it. The QPointer then turns null, so a later call
    // creates a new probe instead of returning a dangling pointer.
    static QPointer<ClientProbe> probe;
    if (!probe)
        probe = new ClientProbe(QCoreApplication::instance());
    return probe;
}

ClientProbe::ClientProbe(QObject *parent) : QObject(parent) {}

bool ClientProbe::knows(const QString &program) const
{
    return program.isEmpty() || m_known.contains(program);
}

rdpclient::ClientInfo ClientProbe::info(const QString &program) const
{
    return m_known.value(program);
}

void ClientProbe::learn(const QString &program)
{
    if (knows(program) || m_underWay.contains(program))
        return;
    // Without asking the program, the entry holds just its name, with major version 0 and no
    // options. learned() is emitted before learn() returns here, so a caller must connect first.
    if (!rdpclient::learnsFromProgram()) {
        rdpclient::ClientInfo info;
        info.program = program;
        m_known.insert(program, info);
        emit learned(program);
        return;
    }
    // Marked before the process starts: if a failure were reported at once, finish() would clear a
    // mark not yet set, and the program would stay under way for good.
    m_underWay.insert(program);
    // /help is asked whatever /version answered, even nothing. The two timeouts run one after the
    // other, so learning can take about 20 seconds.
    ask(program, QStringLiteral("/version"), [this, program](const QByteArray &version) {
        ask(program, QStringLiteral("/help"), [this, program, version](const QByteArray &help) {
            finish(rdpclient::learnedFrom(program, version, help));
        });
    });
}

void ClientProbe::ask(const QString &program, const QString &option,
                      const std::function<void(const QByteArray &)> &then)
{
    auto *process = new QProcess(this);
    // Version, help and the display error are found whichever output stream the client uses.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Shared because the callbacks run after ask() has returned.
    auto output = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    // Reached from the normal end, a failed start or the timeout, and only the first may call
    // `then`. The flag is set before kill(), whose own finished signal comes back here.
    // deleteLater() is needed because this can run inside a signal of the process.
    auto done = [process, output, answered, then] {
        if (*answered)
            return;
        *answered = true;
        *output += process->readAll();
        if (process->state() != QProcess::NotRunning)
            process->kill();
        process->deleteLater();
        then(*output);
    };
    connect(process, &QProcess::readyRead, this,
            [process, output] { *output += process->readAll(); });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, done);
    // A process that failed to start emits no finished signal, so this is the only prompt notice
    // of it. After a crash finished still follows, and handling it here is not needed.
    connect(process, &QProcess::errorOccurred, this, [done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            done();
    });
    // A client that hangs on its answer must not hold back every launch of the run.
    QTimer::singleShot(kAnswerTimeoutMs, process, done);
    process->start(program, {option}, QIODevice::ReadOnly);
}

void ClientProbe::finish(const rdpclient::ClientInfo &info)
{
    m_underWay.remove(info.program);
    // Stored before learned() is emitted, so that a slot calling knows() or info() already finds
    // the result.
    m_known.insert(info.program, info);
    qDebug().noquote() << "rdp client found:" << info.program << "version"
                       << (info.version.isEmpty() ? QStringLiteral("unknown") : info.version)
                       << QStringLiteral("(FreeRDP %1 form),").arg(qMax(2, info.majorVersion))
                       << info.offered.size()
                       << (info.optionsFromHelp ? "options from its help"
                                                : "options from the version's known list");
    emit learned(info.program);
}
