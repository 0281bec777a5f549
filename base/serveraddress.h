#pragma once

#include <QString>

// A server address "has a scheme" when it contains http:// or https:// anywhere (case-sensitive).
bool hasScheme(const QString &serverAddress);
