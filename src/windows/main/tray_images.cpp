#include "windows/main/tray_images.h"

#include <QPainter>
#include <QPixmap>

namespace lumivex {

namespace {

QPixmap Draw(int size, QColor light)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The screen: a dark panel in a light frame, on a small stand. A dark rim around the
    // light parts keeps them apart from a light panel of the desktop, as the light frame
    // does from a dark one.
    const qreal frame = std::max(1.0, s / 16);
    const QRectF screen(s * 0.06, s * 0.12, s * 0.88, s * 0.62);
    const QRectF neck(s * 0.42, s * 0.74, s * 0.16, s * 0.1);
    const QRectF foot(s * 0.28, s * 0.84, s * 0.44, s * 0.08);
    const QColor rim(40, 40, 40);
    p.setPen(QPen(rim, frame + 2 * std::max(1.0, s / 32)));
    p.setBrush(rim);
    p.drawRoundedRect(screen, s * 0.08, s * 0.08);
    p.drawRect(neck);
    p.drawRect(foot);
    p.setPen(QPen(QColor(230, 230, 230), frame));
    p.setBrush(QColor(25, 30, 40));
    p.drawRoundedRect(screen, s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(neck);
    p.drawRect(foot);
    // The state light fills most of the panel so it reads at 16 pixels.
    p.setBrush(light);
    p.drawEllipse(QPointF(s * 0.5, s * 0.43), s * 0.2, s * 0.2);
    return pixmap;
}

QIcon Make(QColor light)
{
    QIcon icon;
    for (int size : {16, 22, 32, 48})
        icon.addPixmap(Draw(size, light));
    return icon;
}

} // namespace

QList<QIcon> TrayImages()
{
    return {Make(QColor(60, 200, 90)), Make(QColor(140, 140, 140)), Make(QColor(240, 170, 40))};
}

QIcon ApplicationIcon() { return Make(QColor(60, 200, 90)); }

} // namespace lumivex
