/*
 * Builds a row of checkable buttons from a list of colours and keeps one index in step with the
 * pressed button. A click reaches that index through the button group, a call through
 * SetItemIndex, and both report a change through OnChange.
 */
#include "windows/fullscreen/color_swatch_bar.h"

#include "util/rounding.h"

#include <QButtonGroup>
#include <QPainter>
#include <QToolButton>

namespace lumivex {

QString ColorName(QColor color)
{
    // Equal channels become a percentage: 0x33 is 51, and 5100 / 255 gives "gray 20%".
    if (color.red() == color.green() && color.green() == color.blue())
        return QStringLiteral("gray %1%").arg(int(RoundHalfEven(color.red() * 100 / 255.0)));
    return color.name();
}

QList<QColor> ViewingGreys()
{
    return {QColor(0x0D, 0x0D, 0x0D), QColor(0x1A, 0x1A, 0x1A), QColor(0x33, 0x33, 0x33),
            QColor(0x4D, 0x4D, 0x4D), QColor(0x66, 0x66, 0x66), QColor(0x7F, 0x7F, 0x7F)};
}

TColorSwatchBar::TColorSwatchBar(QWidget* parent) : QWidget(parent), FGroup(new QButtonGroup(this))
{
    FGroup->setExclusive(true);
    // The group sends idClicked for clicks but not for setChecked, so SetItemIndex has to call
    // OnChange itself.
    connect(FGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == FItemIndex)
            return;
        FItemIndex = id;
        if (OnChange)
            OnChange();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TColorSwatchBar::sizeHint() const
{
    // Six colours take 5 * 27 + 25 = 160 pixels, with no gap after the last.
    const int count = int(FColors.size());
    return QSize(count > 0 ? (count - 1) * SwatchPitch + SwatchSize : 0, SwatchSize);
}

void TColorSwatchBar::SetColors(const QList<QColor>& colors)
{
    if (colors == FColors)
        return;
    for (QToolButton* swatch : FSwatches) {
        FGroup->removeButton(swatch);
        delete swatch;
    }
    FSwatches.clear();
    FColors = colors;
    // Forgets the old index so that SetItemIndex(0) below takes effect and reports, even if 0 was
    // selected before.
    FItemIndex = -1;
    for (int i = 0; i < colors.size(); ++i) {
        auto* swatch = new QToolButton(this);
        swatch->setCheckable(true);
        swatch->setAutoRaise(false);
        swatch->setGeometry(i * SwatchPitch, 0, SwatchSize, SwatchSize);
        const QSize glyph(SwatchSize - 10, SwatchSize - 10);
        QPixmap pixmap(glyph);
        pixmap.fill(colors[i]);
        swatch->setIconSize(glyph);
        swatch->setIcon(QIcon(pixmap));
        swatch->setToolTip(ColorName(colors[i]));
        swatch->setAccessibleName(ColorName(colors[i]));
        swatch->setFocusPolicy(Qt::NoFocus);
        FGroup->addButton(swatch, i);
        FSwatches.append(swatch);
        // A child added to a parent already on screen stays hidden until it is shown.
        swatch->show();
    }
    updateGeometry();
    setFixedSize(sizeHint());
    if (!colors.isEmpty())
        SetItemIndex(0);
}

void TColorSwatchBar::SetItemIndex(int index)
{
    if (index == FItemIndex || index < -1 || index >= FSwatches.size())
        return;
    FItemIndex = index;
    if (index >= 0) {
        FSwatches[index]->setChecked(true);
    } else if (QAbstractButton* checked = FGroup->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // for a moment.
        FGroup->setExclusive(false);
        checked->setChecked(false);
        FGroup->setExclusive(true);
    }
    if (OnChange)
        OnChange();
}

} // namespace lumivex
