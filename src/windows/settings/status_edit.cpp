/*
 * Switches a read-only line edit between two looks, starting each time from the application's
 * palette, so the yellow and black of the highlighted look cannot linger after it is switched off.
 */
#include "windows/settings/status_edit.h"

#include <QApplication>

namespace lumivex {

TStatusEdit::TStatusEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    SetHighlighted(false);
}

void TStatusEdit::SetHighlighted(bool highlighted)
{
    FHighlighted = highlighted;
    QPalette p = QApplication::palette(this);
    if (highlighted) {
        p.setColor(QPalette::Base, QColor(255, 255, 0));
        p.setColor(QPalette::Text, Qt::black);
    } else {
        p.setColor(QPalette::Base, p.color(QPalette::Button));
    }
    setPalette(p);
}

} // namespace lumivex
