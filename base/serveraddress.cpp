#include "serveraddress.h"

bool hasScheme(const QString &serverAddress)
{
    return serverAddress.contains(QLatin1String("http://")) ||
           serverAddress.contains(QLatin1String("https://"));
}
