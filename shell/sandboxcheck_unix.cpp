/*
 * Tells whether the process runs with root's effective user id.
 */
#include "sandboxcheck.h"

#include <unistd.h>

bool runningAsRoot()
{
    return geteuid() == 0;
}
