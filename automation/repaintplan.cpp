#include "repaintplan.h"

RepaintPlan planRepaintCheck(const RepaintInput &in)
{
    RepaintPlan plan;
    if (in.length == in.lastLength) {
        plan.unchanged = true;
        return plan;
    }
    if (in.length < kMinPageLength)
        return plan;
    plan.hidePluginArea = in.typeName == QLatin1String("hdp");
    // A desktop on top of the terminal hides the view: neither report it nor arm the watcher.
    if (in.desktopOnTop && !in.displayMode.contains(QLatin1String("extend")))
        return plan;
    plan.report = !in.shielded && in.length > kMinPageLength;
    plan.arm = in.area.width() >= kArmingSide || in.area.height() >= kArmingSide;
    return plan;
}
