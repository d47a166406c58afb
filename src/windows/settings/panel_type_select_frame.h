#pragma once
// Choosing a bare panel technology: the panel types grouped by family (TN, MVA, PVA, IPS,
// PLS, OLED), the chosen type's caption (yellow while it differs from the current one) and Apply.
#include "catalogue/panel_types.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QLabel;
class QSpinBox;

namespace lumivex {

class TAppSettings;
struct TExtraSettings;
class TGroupedListView;
class TStatusEdit;

class TPanelTypeSelectFrame : public QWidget {
public:
    static inline const QColor GroupHeaderColor = QColor(100, 200, 255);

    // With extra, the OLED panel's typical brightness is shown and kept there.
    TPanelTypeSelectFrame(TAppSettings& settings, TExtraSettings* extra = nullptr, QWidget* parent = nullptr);

    bool SelectStored();
    std::function<void(TPanelType selected)> OnSelected;

    TPanelType Current() const { return FCurrent; }
    TGroupedListView* List() const { return FList; }
    TStatusEdit* Selection() const { return FSelection; }
    QPushButton* ApplyButton() const { return FApply; }
    QSpinBox* Brightness() const { return FBrightness; } // null without the extra settings
    QLabel* BrightnessSourceLabel() const { return FBrightnessSource; }
    // Says under the brightness which one the wear is counted at; the sentence comes from the
    // running program (empty: the typical brightness, no monitor asked).
    void SetBrightnessSource(std::function<QString(int typicalPercent)> source);
    void Apply();

private:
    void ShowSelection();
    void ShowBrightnessSource();

    TAppSettings& FSettings;
    TPanelType FCurrent = ptUnknown;
    TGroupedListView* FList;
    TStatusEdit* FSelection;
    QPushButton* FApply;
    QSpinBox* FBrightness = nullptr;
    QLabel* FBrightnessSource = nullptr;
    std::function<QString(int typicalPercent)> FSourceText;
};

} // namespace lumivex
