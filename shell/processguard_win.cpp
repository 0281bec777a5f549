// Windows: no per-process switch keeps the user's own debuggers out. The error-reporting dialog,
// which offers to send a crash report with the process's memory, is at least not shown.
#include "processguard.h"

#include <windows.h>

bool forbidCoreDumps()
{
    const UINT previous = SetErrorMode(SEM_NOGPFAULTERRORBOX);
    SetErrorMode(previous | SEM_NOGPFAULTERRORBOX);
    return false;
}
