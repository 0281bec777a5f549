/*
 * Turns the argument list into an outcome, and an outcome into text and an exit code, without
 * printing or exiting itself. Both steps set up a parser of their own through describe(), so the
 * help text comes from the same options that parsing accepts; the toolkit's are accepted too but
 * hidden from it.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// Qt's own GUI options, which the GUI object reads later: passed through, not listed.
const char *const kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "session",
    "display",     "geometry",           "name",          "title",      "visual"};
const char *const kQtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Client for a virtual-desktop service. Without options it opens the "
                       "login window; settings are read from ClientConfig.ini. The toolkit's own "
                       "options, such as -platform, are passed on."));
    // Reads -platform as the one option platform; the parser's default would take it as the
    // letters p, l, a and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    for (const char *name : kQtValueOptions) {
        // The value name makes the option take the next argument: in -platform xcb, xcb belongs to
        // platform.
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

QString skyloftVersion()
{
    // SKYLOFT_VERSION must expand to a string literal.
    return QStringLiteral(SKYLOFT_VERSION);
}

CommandLineOutcome parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    CommandLineOutcome outcome;
    // parse() only reports an error, where process() would print it and end the program by itself.
    if (!parser.parse(arguments)) {
        outcome.action = CommandLineOutcome::Refuse;
        outcome.error = parser.errorText();
    } else if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // Help wins when --version is given too.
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
        // A fresh parser will do: the help text depends on the options declared, not on arguments
        // parsed.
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
        // Sets a usage error apart from the 0 of help and version.
        answer.exitCode = 2;
        break;
    }
    return answer;
}
