#pragma once
// A row of colour swatches, exactly one pressed: the viewing screens' choice of grey.
#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QToolButton;

namespace lumivex {

// "gray 20%" for a grey, "#rrggbb" for any other colour.
QString ColorName(QColor color);

// The six greys of the viewing screens, 5 % to 50 %.
QList<QColor> ViewingGreys();

class TColorSwatchBar : public QWidget {
public:
    static constexpr int SwatchSize = 25;
    static constexpr int SwatchPitch = 27;

    explicit TColorSwatchBar(QWidget* parent = nullptr);

    const QList<QColor>& Colors() const { return FColors; }
    // A different list rebuilds the swatches and selects the first.
    void SetColors(const QList<QColor>& colors);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    QColor SelectedColor() const { return FColors.value(FItemIndex); }
    QToolButton* Swatch(int index) const { return FSwatches.value(index); }
    std::function<void()> OnChange;

    QSize sizeHint() const override;

private:
    QList<QColor> FColors;
    QList<QToolButton*> FSwatches;
    QButtonGroup* FGroup;
    int FItemIndex = -1;
};

} // namespace lumivex
