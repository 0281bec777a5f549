#pragma once

#include <QString>
#include <QStringList>

// The client's command line, read before any GUI object exists so that --help and --version
// work without a display.
struct CommandLineOutcome
{
    enum Action
    {
        RunGui,
        PrintHelp,
        PrintVersion,
        Refuse
    };
    Action action = RunGui;
    QString error;
};

CommandLineOutcome parseCommandLine(const QStringList &arguments);

// What to print and the exit code for an outcome other than RunGui. Needs an application object
// (Qt names the program from it), but none that opens a display.
struct CommandLineAnswer
{
    QString out;
    QString err;
    int exitCode = 0;
};
CommandLineAnswer answerCommandLine(const CommandLineOutcome &outcome);

QString skyloftVersion();
