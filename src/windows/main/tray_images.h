#pragma once
#include <QIcon>
#include <QList>
namespace lumivex {
enum TTrayImage { tiActive = 0, tiNotWorking = 1, tiShutdownPending = 2 };
// The three tray images, drawn at 16, 22, 32 and 48 pixels: a screen with a green, grey or
// amber light.
QList<QIcon> TrayImages();
QIcon ApplicationIcon();
} // namespace lumivex
