// Linux: a process that is not dumpable writes no core file, and /proc/<pid>/mem and ptrace are
// closed to other processes of the same user. Programs it starts are dumpable again after exec.
#include "processguard.h"

#include <sys/prctl.h>

bool forbidCoreDumps()
{
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}
