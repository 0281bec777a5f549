#pragma once

#include "movewindow.h"

#include <functional>

class QWidget;

// The desktop `window` is on, as the window system gives it.
MoveDesktop desktopOf(const QWidget *window);

// Carries out a host's move plan on `window`, step by step. `createHandle` gives the window its
// platform window before it is put on an output (QWidget::create is the window's own to call).
void applyMoveSteps(QWidget *window, const QVector<MoveStep> &steps,
                    const std::function<void()> &createHandle);
