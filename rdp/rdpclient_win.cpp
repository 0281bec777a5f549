// Windows: "wfreerdp.exe" in the working directory (or the "rdpclient" setting), started as it is;
// it asks its questions in windows of its own.
#include "rdpclient.h"

#include "settings.h"

#include <QDir>
#include <QStandardPaths>

namespace rdpclient {

QString programName()
{
    const QString configured = readClientConfig(QStringLiteral("rdpclient")).trimmed();
    return configured.isEmpty() ? QDir::currentPath() + QStringLiteral("/wfreerdp.exe")
                                : configured;
}

QString program()
{
    return programName();
}

QString downloadDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

bool learnsFromProgram()
{
    return false;
}

bool asksForGatewayPassword(int)
{
    return false; // wfreerdp asks in a window of its own, which this program cannot answer
}

QProcessEnvironment promptEnvironment(const QProcessEnvironment &base, int)
{
    return base; // its questions are its own windows'
}

Prompts attachPrompts(QProcess *, const ClientPrompter::Known &)
{
    return {[](const QByteArray &) {}, [] { return false; }};
}

// wfreerdp inherits no descriptor from a QProcess start: FreeRDP 3 gets its arguments the other
// way.
ArgumentStream::ArgumentStream() = default;
ArgumentStream::~ArgumentStream() = default;
bool ArgumentStream::isOpen() const
{
    return false;
}
QString ArgumentStream::option() const
{
    return QString();
}
void ArgumentStream::handOver() {}
void ArgumentStream::handedOver() {}
bool ArgumentStream::send(const QByteArray &)
{
    return false;
}

} // namespace rdpclient
