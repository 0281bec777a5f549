// localtime_r reads the time zone once; QDateTime's local time asks the system again each time.
#include "logmessagehandler.h"

#include <ctime>

LogTime systemLogTime()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    return {QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
            QTime(local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000))};
}
