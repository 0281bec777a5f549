// Windows: a GUI process is asked to end through its window, which ends its clients already.
#include "endsignals.h"

bool quitOnEndSignals()
{
    return false;
}
