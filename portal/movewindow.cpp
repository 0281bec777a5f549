#include "movewindow.h"

bool compositorPlacesWindows(const QString &platformName)
{
    // "wayland", "wayland-egl", "wayland-xcomposite-glx": every Qt Wayland plugin.
    return platformName.startsWith(QLatin1String("wayland"));
}

namespace {

QVector<MoveStep> planOnCompositor(const QString &mode, bool extend, int screens)
{
    auto has = [&mode](const char *word) { return mode.contains(QLatin1String(word)); };
    const int second = screens > 1 ? 1 : 0;
    if (!extend) {
        if (has("vga") || has("hdmi") || has("show"))
            return {MoveStep{MoveStep::ShowFullScreen, {}, 0}};
        return {MoveStep{MoveStep::Hide, {}}};
    }
    if (has("vga"))
        return {MoveStep{MoveStep::ShowFullScreen, {}, 0}};
    if (has("hdmi"))
        return {MoveStep{MoveStep::ShowFullScreen, {}, second}};
    if (has("hide"))
        return {MoveStep{MoveStep::Hide, {}}};
    if (has("show"))
        return {MoveStep{MoveStep::Show, {}}};
    return {MoveStep{MoveStep::Hide, {}}};
}

} // namespace

QVector<MoveStep> planMoveWindow(const QString &mode, const QString &displayMode,
                                 const MoveDesktop &desktop, bool &extendLayoutApplied)
{
    const bool extend = displayMode.contains(QLatin1String("extend"));
    if (desktop.compositorPlaces) {
        if (extend)
            extendLayoutApplied = true;
        return planOnCompositor(mode, extend, desktop.screens);
    }
    const int w = desktop.size.width();
    const int h = desktop.size.height();
    const int half = w / 2;
    auto has = [&mode](const char *word) { return mode.contains(QLatin1String(word)); };
    QVector<MoveStep> steps;
    if (!extend) {
        if (has("vga") || has("hdmi") || has("show"))
            steps << MoveStep{MoveStep::SetGeometry, QRect(0, 0, w, h)}
                  << MoveStep{MoveStep::Show, {}};
        else
            steps << MoveStep{MoveStep::Hide, {}};
        return steps;
    }
    if (!extendLayoutApplied) {
        extendLayoutApplied = true;
        // A flag change recreates the native window: never on a shown one.
        steps << MoveStep{MoveStep::Hide, {}} << MoveStep{MoveStep::SetFramelessDialog, {}}
              << MoveStep{MoveStep::SetGeometry, QRect(0, 0, half, h)};
    }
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
        // An unknown word leaves the window hidden, as the first flag change would.
        steps << MoveStep{MoveStep::Hide, {}};
    return steps;
}
