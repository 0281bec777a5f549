#pragma once

#include "clientprompter.h"

#include <QProcessEnvironment>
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
// What the platform puts between the client's terminal and the person.
struct Prompts
{
    std::function<void(const QByteArray &)> take; // the client's output as it comes
    std::function<bool()> certificateRefused;
};
// `known` names the peers in the questions and fills their fields; its gateway password answers
// the client's prompt for it, where the platform's client has one.
Prompts attachPrompts(QProcess *process, const ClientPrompter::Known &known);
// Whether the client asks for a missing gateway password on its terminal, so that it need not be
// given on the command line (FreeRDP 2's X11 client does: "GatewayPassword: ").
bool asksForGatewayPassword(int majorVersion);
// The client's environment, so that its terminal questions reach the prompts as they are asked.
// FreeRDP 2 writes its "Domain:" and "Username:" without flushing them, and waits on an answer to
// a question the prompts never see.
QProcessEnvironment promptEnvironment(const QProcessEnvironment &base, int majorVersion);

// A stream FreeRDP 3 reads its arguments from once it runs (/args-from:fd:). Only the client it is
// handed to holds the other end, and nothing else sees the arguments. Not open where the platform
// has none.
class ArgumentStream
{
public:
    ArgumentStream();
    ~ArgumentStream();
    ArgumentStream(const ArgumentStream &) = delete;
    ArgumentStream &operator=(const ArgumentStream &) = delete;

    bool isOpen() const;
    // The client's one argument: where it finds the rest.
    QString option() const;
    // The client's end, under the number option() names; -1 when there is none.
    int clientEnd() const { return m_theirs; }
    // Just before and just after the client's start: the client's end passes to that start only,
    // and is closed here once it has.
    void handOver();
    void handedOver();
    // The whole text, then the end of the stream; never waits for a client that does not read.
    // False when not all of it could be written.
    bool send(const QByteArray &text);

private:
    int m_ours = -1;
    int m_theirs = -1;
};

} // namespace rdpclient
