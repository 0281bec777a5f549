/*
 * Reads local date and time in one GetLocalTime call, so both belong to the same instant.
 */
#include "logmessagehandler.h"

#include <windows.h>

LogTime systemLogTime()
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    return {QDate(local.wYear, local.wMonth, local.wDay),
            QTime(local.wHour, local.wMinute, local.wSecond, local.wMilliseconds)};
}
