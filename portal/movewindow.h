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
        SetFramelessDialog,
        Show,
        Hide
    };
    Kind kind;
    QRect geometry;
    bool operator==(const MoveStep &o) const { return kind == o.kind && geometry == o.geometry; }
};

// Works out the move for `mode` on a desktop of `desktop` size. extendLayoutApplied is read and,
// in extend mode, set.
QVector<MoveStep> planMoveWindow(const QString &mode, const QString &displayMode,
                                 const QSize &desktop, bool &extendLayoutApplied);
