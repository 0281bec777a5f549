#pragma once

#include <QRect>
#include <QString>

// What the repaint check does for one repainted area, worked out from what the page and the
// terminal answered.
struct RepaintInput
{
    int length = 0;     // outer markup length the page reports now
    int lastLength = 0; // length seen by the previous check
    QRect area;         // the repainted area
    QString typeName;   // the window's portal type
    bool desktopOnTop = false;
    QString displayMode;   // the host bridge's display mode
    bool shielded = false; // the "show_webview" report is held back
};

struct RepaintPlan
{
    bool unchanged = false; // same length as last time: nothing at all
    bool hidePluginArea = false;
    bool report = false; // send "show_webview" and raise the shield
    bool arm = false;    // arm the login-page watcher
};

constexpr int kMinPageLength = 50;
constexpr int kArmingSide = 100;

RepaintPlan planRepaintCheck(const RepaintInput &in);
