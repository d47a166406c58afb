#include "windows/main/carbon_style.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace lumivex {

namespace {

// Fusion draws the indicators of check boxes and radio buttons in the base colour with a
// border barely darker than the window: on a dark palette an unchecked one all but vanishes.
// This one adds a light rim.
class TCarbonStyle : public QProxyStyle {
public:
    TCarbonStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
            return;
        const bool enabled = option->state & State_Enabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, element == PE_IndicatorRadioButton);
        painter->setPen(QPen(enabled ? IndicatorRim : DisabledRim, 1));
        painter->setBrush(Qt::NoBrush);
        const QRectF rim = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(rim);
        else
            painter->drawRect(rim);
        painter->restore();
    }

    // Disabled text drawn etched (with a light copy one pixel off) blurs on a dark menu.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_EtchDisabledText)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    static inline const QColor IndicatorRim{150, 150, 155};
    static inline const QColor DisabledRim{85, 85, 88};
};

} // namespace

void ApplyCarbonStyle(QApplication& app)
{
    app.setStyle(new TCarbonStyle);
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
    const QColor disabled(135, 135, 138);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Light, window); // no etched copy, whatever the style
    app.setPalette(p);
}

} // namespace lumivex
