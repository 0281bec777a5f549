#pragma once

#include "clientoptions.h"

#include <QSet>
#include <QStringList>

namespace rdp {

// The client the arguments are for.
struct ClientKind
{
    int major = 2; // later releases than 3 speak as 3 does
    int minor = 0;
    QSet<QString> offered; // the option names it lists; empty: nothing is left out
    // It asks on its terminal for a gateway password it was not given (FreeRDP 2's X11 client),
    // so the password need not be on its command line.
    bool asksGatewayPassword = false;
};

struct ClientArguments
{
    QStringList arguments; // the connection file first
    QString logged;        // the same as the log shows them: the gateway password hidden
};

// The arguments in the client's own form. FreeRDP 3.17 and later read a backslash in a /gateway
// value as an escape, earlier 3.x releases take it literally. An option the client does not offer
// is left out, with a log line.
ClientArguments clientArguments(const QString &file, const ClientOptions &options,
                                const ClientKind &client);

// The text FreeRDP 3 reads with /args-from:, one argument per line. An argument holding a line
// break or a zero byte cannot be carried so and is left out, with a log line.
QByteArray argumentLines(const QStringList &arguments);

} // namespace rdp
