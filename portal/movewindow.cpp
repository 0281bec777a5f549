/*
 * Turns the words found in a move command into an ordered list of window steps: the full desktop
 * outside extend mode, the left or right half within it.
 */
#include "movewindow.h"

QVector<MoveStep> planMoveWindow(const QString &mode, const QString &displayMode,
                                 const QSize &desktop, bool &extendLayoutApplied)
{
    const int w = desktop.width();
    const int h = desktop.height();
    const int half = w / 2;
    // Matches anywhere in the text and is case-sensitive, so the order of the tests below decides:
    // a mode with both "vga" and "hdmi" takes the left half.
    auto has = [&mode](const char *word) { return mode.contains(QLatin1String(word)); };
    QVector<MoveStep> steps;
    if (!displayMode.contains(QLatin1String("extend"))) {
        if (has("vga") || has("hdmi") || has("show"))
            steps << MoveStep{MoveStep::SetGeometry, QRect(0, 0, w, h)}
                  << MoveStep{MoveStep::Show, {}};
        else
            steps << MoveStep{MoveStep::Hide, {}};
        return steps;
    }
    // The caller keeps this flag, so the left half is given as a starting place only once; a later
    // plain "show" leaves the window where it was.
    if (!extendLayoutApplied) {
        extendLayoutApplied = true;
        steps << MoveStep{MoveStep::SetGeometry, QRect(0, 0, half, h)};
    }
    steps << MoveStep{MoveStep::SetFramelessDialog, {}};
    if (has("vga"))
        steps << MoveStep{MoveStep::SetGeometry, QRect(0, 0, half, h)}
              << MoveStep{MoveStep::Show, {}};
    else if (has("hdmi"))
        steps << MoveStep{MoveStep::SetGeometry, QRect(half, 0, half, h)}
              << MoveStep{MoveStep::Show, {}};
    else if (has("hide"))
        steps << MoveStep{MoveStep::Hide, {}};
    else if (has("show"))
        steps << MoveStep{MoveStep::Show, {}};
    else
        // Qt skips a flag change to the same flags, which would leave a shown window
        // visible: hide it outright.
        steps << MoveStep{MoveStep::Hide, {}};
    return steps;
}
