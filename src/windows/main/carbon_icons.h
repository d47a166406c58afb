#pragma once
// The main window's command icons: the desktop's icon theme where it has the icon, else our own.
#include <QIcon>

namespace lumivex {

enum TCarbonIcon {
    ciMenu,
    ciSettings,
    ciPicture,
    ciChangeMap,
    ciRelaxation,
    ciMatrix,
    ciBoundary,
    ciPersistenceTest,
    ciGreyScreen,
    ciSweep,
    ciAnalyse,
    ciMeasure,
    ciStart,
    ciStop,
    ciMore
};

QIcon CarbonIcon(TCarbonIcon icon);
// Our own icon, whatever the theme has (for tests and pictures that must not vary).
QIcon BuiltInCarbonIcon(TCarbonIcon icon);

} // namespace lumivex
