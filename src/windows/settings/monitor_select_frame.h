#pragma once
// Choosing a catalogue monitor: brand, size ("- ALL - " for every size) and model lists, the
// chosen model's description (yellow while it differs from the current one) and Apply.
#include "catalogue/monitor_catalogue.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace lumivex {

class TAppSettings;
class TStatusEdit;

class TMonitorSelectFrame : public QWidget {
public:
    static inline const QString AllSizes = QStringLiteral("- ALL - ");

    TMonitorSelectFrame(TAppSettings& settings, QWidget* parent = nullptr);

    // Selects the settings' stored monitor; false when the catalogue does not have it.
    bool SelectStored();
    // The model the monitor names in its EDID, offered above the lists with a button that
    // chooses it in one click (hidden when there is none or it is the current one).
    void SetSuggestion(const std::optional<TMonitorModel>& model);
    // The same from the monitor's EDID (nothing for an empty or unreadable one).
    void SuggestFromEdid(const QByteArray& edid);
    QPushButton* SuggestionButton() const { return FUseSuggestion; }
    QLabel* SuggestionText() const { return FSuggestionText; }
    std::function<void(const TMonitorModel& selected)> OnSelected;

    const TMonitorModel& Current() const { return FCurrent; }
    QListWidget* Brands() const { return FBrands; }
    QListWidget* Sizes() const { return FSizes; }
    QListWidget* Models() const { return FModels; }
    TStatusEdit* Selection() const { return FSelection; }
    QPushButton* ApplyButton() const { return FApply; }
    void Apply();

private:
    void FillSizes();
    void FillModels();
    void ShowSelection();
    bool FindSelected(TMonitorModel& found) const;
    // Shows the model in the lists; false when a list lacks it.
    bool SelectModel(const TMonitorModel& model);
    void ShowSuggestion();

    TAppSettings& FSettings;
    TMonitorCatalogue FCatalogue;
    TMonitorModel FCurrent;
    QListWidget* FBrands;
    QListWidget* FSizes;
    QListWidget* FModels;
    TStatusEdit* FSelection;
    QPushButton* FApply;
    QLabel* FSuggestionText;
    QPushButton* FUseSuggestion;
    std::optional<TMonitorModel> FSuggestion;
};

} // namespace lumivex
