#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// What differs between platforms in starting the FreeRDP client. One implementation file each.
namespace rdpclient {

// The client program as the platform names it, and its full path (empty when it is not found).
QString programName();
QString program();
// Where the connection file is saved; empty when no private directory can be had.
QString downloadDirectory();
// Drops the options the installed client does not offer, logging each one.
QStringList adaptArguments(const QString &program, const QStringList &arguments);
// Lets the person answer what the started client asks on its terminal.
void attachPrompts(QProcess *process);

} // namespace rdpclient
