// Windows: no per-process switch keeps a user's debugger or Windows Error Reporting out; the
// error dialog is at least not offered, so no crash report is sent with the memory.
#include "processguard.h"

#include <windows.h>

bool forbidCoreDumps()
{
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    return false;
}
