/*
 * Gives the application a dark look: it installs Qt's Fusion style, then builds one palette from a
 * few shared colours and applies it to the whole application.
 */
#include "app/carbon_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace lumivex {

void ApplyCarbonStyle(QApplication& app)
{
    // Fusion takes its colours from the palette, whereas a platform's native style may ignore
    // parts of it.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(220, 220, 220), accent(0, 122, 204);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The calls without a group write the colour for every group, so the disabled greys have to
    // come after them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    app.setPalette(p);
}

} // namespace lumivex
