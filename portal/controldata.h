#pragma once

#include <QString>

// The record of one portal session. A plain value: copied wherever it is handed on.
struct ControlData
{
    int conEntityId = 0;
    QString conEntityTypeName;
    QString username;
    QString password;
    QString domain;
    QString serverAddress;
    bool rememberMe = false;
    QString displayMode;
    QString languageMarkForBrowser;
    QString topTipText;
    QString topTipStyle;
    bool useJsLoad = false;
    QString serialId;
    bool isUseSGW = false;
};
