/*
 * Sorts the command line into this program's and Qt's options on one side and the web engine's
 * switches on the other, then turns help, version and bad input into text and an exit code.
 * parseCommandLine classifies arguments by name, parses only the first group and records an
 * action; answerCommandLine makes the output for that action, and applicationArguments rebuilds
 * the list for the application object. The two option tables feed both describe and the name
 * tests, so an option added to a table is registered and recognised alike.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

const QLatin1String kEngineMarker("--webEngineArgs");

// Qt's own GUI options, which the GUI object reads later: passed through, not listed.
const char *const kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "session",
    "display",     "geometry",           "name",          "title",      "visual"};
const char *const kQtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

// Parsing and the help text both build their parser here, so the help describes the parser that
// judged the arguments.
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Client for a virtual-desktop service. Without options it opens the "
                       "login window; settings are read from ClientConfig.ini. The toolkit's own "
                       "options, such as -platform, are passed on."));
    // Qt's options are usually written with one dash. Without this mode "-style" would be read as
    // the short options s, t, y, l and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    for (const char *name : kQtValueOptions) {
        // The value name is what makes the option take a value; without one the parser would treat
        // it as a flag.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : kQtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

QStringList applicationArguments(const QStringList &arguments, const CommandLineOutcome &outcome,
                                 int qtMajor)
{
    // With the marker already in the list, the caller's own arrangement is kept and no second
    // marker is added.
    if (qtMajor < 6 || outcome.engineSwitches.isEmpty() || arguments.contains(kEngineMarker))
        return arguments;
    // For example "skyloft --foo -style x" with the switch "--foo" becomes "skyloft -style x
    // --webEngineArgs --foo".
    QStringList out;
    for (const QString &argument : arguments)
        if (!outcome.engineSwitches.contains(argument))
            out << argument;
    return out << kEngineMarker << outcome.engineSwitches;
}

QString skyloftVersion()
{
    return QStringLiteral(SKYLOFT_VERSION);
}

namespace {
// Keep this list in step with the options describe adds: a name missing here goes to the engine
// and never reaches the parser.
bool isOwnOption(const QString &name)
{
    static const QStringList own{QStringLiteral("h"), QStringLiteral("help"),
                                 QStringLiteral("?"), QStringLiteral("help-all"),
                                 QStringLiteral("v"), QStringLiteral("version")};
    if (own.contains(name))
        return true;
    for (const char *flag : kQtFlags)
        if (name == QLatin1String(flag))
            return true;
    return false;
}

bool isQtValueOption(const QString &name)
{
    for (const char *option : kQtValueOptions)
        if (name == QLatin1String(option))
            return true;
    return false;
}

// Expects an argument that starts with a dash, since at least one character is dropped. Both
// "--style=x" and "-style" give "style".
QString optionName(const QString &argument)
{
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.left(name.indexOf(QLatin1Char('=')) < 0 ? name.size()
                                                        : name.indexOf(QLatin1Char('=')));
}
} // namespace

CommandLineOutcome parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    CommandLineOutcome outcome;
    // This program's and Qt's options go to the parser; any other is the web engine's.
    QStringList own{arguments.value(0)};
    // Starts at 1 because the program name is already in own, whose first element the parser
    // skips.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == kEngineMarker) {
            // Whatever follows the marker is taken unsorted, so even "--help" there belongs to the
            // engine.
            outcome.engineSwitches << arguments.mid(i + 1);
            break;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-") ||
            argument == QLatin1String("--")) {
            own << argument;
            continue;
        }
        const QString name = optionName(argument);
        if (isQtValueOption(name)) {
            own << argument;
            // Takes a separate value along at once; in "-title -x" the "-x" would otherwise be
            // sorted as a switch. A value missing at the end is left for the parser to report.
            if (!argument.contains(QLatin1Char('=')) && i + 1 < arguments.size())
                own << arguments.at(++i);
        } else if (isOwnOption(name)) {
            own << argument;
        } else {
            outcome.engineSwitches << argument;
        }
    }
    // parse() returns its result, where process() would print and exit by itself. An error
    // outranks help, and help outranks version.
    if (!parser.parse(own)) {
        outcome.action = CommandLineOutcome::Refuse;
        outcome.error = parser.errorText();
    } else if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        outcome.action = CommandLineOutcome::PrintHelp;
    } else if (parser.isSet(QStringLiteral("version"))) {
        outcome.action = CommandLineOutcome::PrintVersion;
    }
    return outcome;
}

CommandLineAnswer answerCommandLine(const CommandLineOutcome &outcome)
{
    CommandLineAnswer answer;
    switch (outcome.action) {
    case CommandLineOutcome::RunGui:
        break;
    case CommandLineOutcome::PrintHelp: {
        QCommandLineParser parser;
        describe(parser);
        answer.out = parser.helpText();
        break;
    }
    case CommandLineOutcome::PrintVersion:
        answer.out = QStringLiteral("skyloft %1\n").arg(skyloftVersion());
        break;
    case CommandLineOutcome::Refuse:
        answer.err = QStringLiteral("skyloft: %1\nTry 'skyloft --help'.\n").arg(outcome.error);
        // A refused command line exits with 2; help and version keep the default 0.
        answer.exitCode = 2;
        break;
    }
    return answer;
}
