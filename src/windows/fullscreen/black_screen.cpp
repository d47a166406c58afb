/*
 * Builds a borderless black window without a cursor that closes itself on a key, a click, a wheel
 * turn or a clear movement of the pointer.
 */
#include "windows/fullscreen/black_screen.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <cstdlib>

namespace lumivex {

TBlackScreen::TBlackScreen(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // The window deletes itself when closed, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Lumivex"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setCursor(Qt::BlankCursor);
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
}

void TBlackScreen::ShowOnPrimary()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
}

void TBlackScreen::keyPressEvent(QKeyEvent*) { close(); }

void TBlackScreen::mousePressEvent(QMouseEvent*) { close(); }

void TBlackScreen::wheelEvent(QWheelEvent*) { close(); }

void TBlackScreen::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint now = event->globalPosition().toPoint();
    if (!FPointer) {
        FPointer = now; // the first report is where the pointer was when the window came
        return;
    }
    // Measured from the first point, so slow drift adds up: from x 500, 510 stays open and 511
    // closes.
    if (std::abs(now.x() - FPointer->x()) > PointerTolerance || std::abs(now.y() - FPointer->y()) > PointerTolerance)
        close();
}

} // namespace lumivex
