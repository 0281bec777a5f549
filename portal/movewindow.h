#pragma once

#include <QRect>
#include <QString>
#include <QVector>

// One step of a host's move command, applied to the window in order.
struct MoveStep
{
    enum Kind
    {
        SetGeometry,
        SetFramelessDialog, // only ever planned for a hidden window
        Show,
        Hide,
        ShowFullScreen // on output `screen`
    };
    Kind kind;
    QRect geometry;
    int screen = 0;
    bool operator==(const MoveStep &o) const
    {
        return kind == o.kind && geometry == o.geometry && screen == o.screen;
    }
};

// What the window system lets the window do. Under a Wayland compositor a client cannot place its
// window, and a flag change recreates the surface, which a shown window cannot survive.
struct MoveDesktop
{
    QSize size;                    // the whole desktop, all screens together
    int screens = 1;               // outputs, in the window system's order
    bool compositorPlaces = false; // Wayland: full screen on an output instead of a geometry
};

// Whether the platform plugin `platformName` (QGuiApplication::platformName()) leaves the
// window's place to the compositor.
bool compositorPlacesWindows(const QString &platformName);

// Works out the move for `mode` on `desktop`. extendLayoutApplied is read and, in extend mode,
// set; the frameless flags are made once, with that first extend layout.
QVector<MoveStep> planMoveWindow(const QString &mode, const QString &displayMode,
                                 const MoveDesktop &desktop, bool &extendLayoutApplied);
