#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

// What differs between platforms in starting the FreeRDP client. One implementation file each.
namespace rdpclient {

// The names tried, for the log.
QString programName();
// The client to start: the setting "rdpclient" (a full path, or a name looked up on PATH), else
// the platform's usual client. Empty when there is none.
QString program();
// Where the connection file is saved; empty when no private directory can be had.
QString downloadDirectory();
// Whether the client's version and options are learned from its /version and /help answers.
bool learnsFromProgram();
// The stub a client is started through (WarmStart); empty where there is none, or where a start
// costs this program no more than telling a stub would.
QString startStub();
// Whether this program has a controlling terminal, which a client started from it would share,
// and put its questions to, unless it is given a session of its own. Looked at once.
bool sharesTerminal();

// What the platform puts between the client's terminal and the person.
struct Prompts
{
    std::function<void(const QByteArray &)> take; // the client's output as it comes
    std::function<bool()> certificateRefused;
};
// `gatewayPassword` answers the client's prompt for it, where the platform's client has one.
Prompts attachPrompts(QProcess *process, const QString &gatewayPassword);
// Whether the client asks for a missing gateway password on its terminal, so that it need not be
// given on the command line (FreeRDP 2's X11 client does: "GatewayPassword: ").
bool asksForGatewayPassword(int majorVersion);

} // namespace rdpclient
