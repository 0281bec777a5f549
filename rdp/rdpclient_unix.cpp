// Unix: FreeRDP's X11 client from PATH (never from the working directory, where a planted program
// would run), its options checked against what it offers, and its terminal questions put to the
// person in dialogs.
#include "rdpclient.h"

#include "clientprompter.h"

#include <QDebug>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace rdpclient {

QString programName()
{
    return QStringLiteral("xfreerdp");
}

QString program()
{
    return QStandardPaths::findExecutable(programName());
}

QString downloadDirectory()
{
    // Not the shared /tmp: the saved file can hold a gateway password, and another local user
    // could read it or plant a link at its fixed name. Qt makes this directory 0700 and ours.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

namespace {

// Option names the client lists in its help, learned once per program and run. An empty set means
// the help could not be read; then nothing is left out on a guess.
QSet<QString> offeredOptions(const QString &program)
{
    static QHash<QString, QSet<QString>> cache;
    const auto found = cache.constFind(program);
    if (found != cache.constEnd())
        return *found;
    QSet<QString> names;
    QProcess help;
    help.setProcessChannelMode(QProcess::MergedChannels);
    help.start(program, {QStringLiteral("/help")}, QIODevice::ReadOnly);
    if (help.waitForStarted(2000) && help.waitForFinished(3000)) {
        static const QRegularExpression line(
            QStringLiteral("^\\s{2,}[/+-]([A-Za-z0-9][A-Za-z0-9-]*)"),
            QRegularExpression::MultilineOption);
        const QString text = QString::fromLocal8Bit(help.readAll());
        auto it = line.globalMatch(text);
        while (it.hasNext())
            names.insert(it.next().captured(1));
    } else {
        help.kill();
        help.waitForFinished(1000);
    }
    cache.insert(program, names);
    return names;
}

QString optionName(const QString &argument)
{
    static const QRegularExpression name(QStringLiteral("^[/+-]([A-Za-z0-9][A-Za-z0-9-]*)"));
    const auto m = name.match(argument);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QStringList adaptArguments(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty() || arguments.isEmpty())
        return arguments;
    const QSet<QString> offered = offeredOptions(program);
    if (offered.isEmpty())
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

void attachPrompts(QProcess *process)
{
    new ClientPrompter(process);
}

} // namespace rdpclient
