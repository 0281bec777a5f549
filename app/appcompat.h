#pragma once

// Start-up settings that Qt 5 and Qt 6 spell differently; only this file knows which Qt it is
// built with.

#include <QGuiApplication>

// Before the application object: scale by whole factors on high-density screens. Qt 6 always
// scales, but by fractions unless told otherwise.
inline void enableHighDpiScaling()
{
#if QT_VERSION_MAJOR < 6
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}
