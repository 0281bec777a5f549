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
    // Options this program does not know, and all after --webEngineArgs: the web engine's
    // (Chromium's) switches, handed on to it.
    QStringList engineSwitches;
};

CommandLineOutcome parseCommandLine(const QStringList &arguments);

// The arguments the application object is made from: on Qt 6 the web engine reads switches only
// after --webEngineArgs, so the switches go there; Qt 5's engine reads them wherever they are.
QStringList applicationArguments(const QStringList &arguments, const CommandLineOutcome &outcome,
                                 int qtMajor);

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
