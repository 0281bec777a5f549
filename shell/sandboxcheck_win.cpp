#include "sandboxcheck.h"

// The engine refuses only a Unix root; an administrator on Windows is not refused.
bool runningAsRoot()
{
    return false;
}
