#pragma once

#include <QByteArrayList>
#include <QtGlobal>

// With CI set, a FreeRDP version that the release ships must be installed: a skip would read as a
// pass. The scripts name the versions the release ships in SKYLOFT_TEST_FREERDP ("2 3" on Debian
// 12, "3" on Debian 13, which has no FreeRDP 2); unset, every version counts.
inline bool freerdpMustBeThere(int major)
{
    if (qEnvironmentVariableIsEmpty("CI"))
        return false;
    const QByteArray shipped = qgetenv("SKYLOFT_TEST_FREERDP").simplified();
    return shipped.isEmpty() || shipped.split(' ').contains(QByteArray::number(major));
}
