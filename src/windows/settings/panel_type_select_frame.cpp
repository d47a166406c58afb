/*
 * Offers the panel types in a list grouped by family and applies the chosen one. List items carry
 * their type's ordinal as data, and the selection, its caption and Apply all work from that
 * number. FCurrent holds the applied type; ShowSelection compares the selected one with it to set
 * the highlight and the button. Apply reports through OnSelected, while SelectStored restores the
 * type without a report. With extra settings, a typical brightness is edited here too and written
 * straight into them, so they must outlive the frame.
 */
#include "windows/settings/panel_type_select_frame.h"

#include "settings/app_settings.h"
#include "settings/extra_settings.h"
#include "windows/settings/grouped_list_view.h"
#include "windows/settings/status_edit.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <map>

namespace lumivex {

TPanelTypeSelectFrame::TPanelTypeSelectFrame(TAppSettings& settings, TExtraSettings* extra, QWidget* parent)
    : QWidget(parent), FSettings(settings), FList(new TGroupedListView(this)), FSelection(new TStatusEdit(this)),
      FApply(new QPushButton(QStringLiteral("A&pply"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    FList->SetHeaderColor(GroupHeaderColor);
    FList->SetColumns({QStringLiteral("Type"), QStringLiteral("Description")});
    FList->setAccessibleName(QStringLiteral("Panel types"));
    FList->setMinimumHeight(220);
    std::map<int, int> groups; // family ordinal -> group index
    // Ordinal 0 is left out because the frame takes a value of 0 or below as no choice.
    for (int ordinal = 1; ordinal < PanelTypeCount; ++ordinal) {
        const TPanelTypeInfo& info = PanelTypeInfo(ordinal);
        // A family gets its header when its first type turns up; later types find the group in the
        // map, even if other families came in between.
        auto group = groups.find(info.Group);
        if (group == groups.end())
            group = groups.emplace(info.Group, FList->AddGroup(PanelGroupCaption(info.Group))).first;
        FList->AddItem(group->second, {QString::fromLatin1(info.ShortName), QString::fromLatin1(info.Description)}, ordinal);
    }
    layout->addWidget(FList, 1);
    auto* selection = new QHBoxLayout;
    FSelection->setAccessibleName(QStringLiteral("Chosen panel type"));
    selection->addWidget(FSelection, 1);
    selection->addWidget(FApply);
    layout->addLayout(selection);
    auto* oled = new QLabel(QStringLiteral("Choose OLED if your monitor is an OLED monitor: Lumivex then counts wear "
                                           "instead of persistence"),
                            this);
    oled->setWordWrap(true);
    layout->addWidget(oled);
    if (extra) {
        auto* brightness = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("OLED panel's typical &brightness:"), this);
        FBrightness = new QSpinBox(this);
        // The range has to come before the value: a spin box goes up to 99 by default, so a stored
        // 100 would be cut to 99.
        FBrightness->setRange(1, 100);
        FBrightness->setSuffix(QStringLiteral(" %"));
        FBrightness->setValue(extra->TypicalBrightness);
        label->setBuddy(FBrightness);
        brightness->addWidget(label);
        brightness->addWidget(FBrightness);
        brightness->addStretch(1);
        layout->addLayout(brightness);
        FBrightnessSource = new QLabel(this);
        FBrightnessSource->setWordWrap(true);
        layout->addWidget(FBrightnessSource);
        connect(FBrightness, &QSpinBox::valueChanged, this, [this, extra](int value) {
            extra->TypicalBrightness = value;
            ShowBrightnessSource();
        });
        ShowBrightnessSource();
    }
    ShowSelection();
    // This listens to the list's present selection model. Giving the list another model would
    // replace it and end these updates.
    connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowSelection(); });
    connect(FApply, &QPushButton::clicked, this, [this] { Apply(); });
}

void TPanelTypeSelectFrame::SetBrightnessSource(std::function<QString(int typicalPercent)> source)
{
    FSourceText = std::move(source);
    ShowBrightnessSource();
}

void TPanelTypeSelectFrame::ShowBrightnessSource()
{
    // Without the extra settings there is no label; a source function set then is merely kept.
    if (!FBrightnessSource)
        return;
    // Calling an empty std::function throws, so it is tested first. No function and an empty
    // answer both end in the standard sentence.
    const QString text = FSourceText ? FSourceText(FBrightness->value()) : QString();
    FBrightnessSource->setText(text.isEmpty() ? QStringLiteral("Lumivex counts the wear at this brightness.") : text);
}

void TPanelTypeSelectFrame::ShowSelection()
{
    const int selected = FList->SelectedData();
    if (selected > 0) {
        FSelection->setText(PanelTypeCaption(selected, true));
        FSelection->SetHighlighted(selected != FCurrent);
    } else {
        // Nothing chosen yet: a hint, not a warning colour.
        FSelection->clear();
        FSelection->setPlaceholderText(QStringLiteral("Choose the panel type in the list"));
        FSelection->SetHighlighted(false);
    }
    FApply->setEnabled(FSelection->Highlighted() && !FSelection->text().isEmpty());
    // The selected type decides before it is applied, so picking an OLED type opens the brightness
    // at once; with nothing selected the current type decides.
    if (FBrightness) // an OLED panel's only
        FBrightness->setEnabled(OledPanel(selected > 0 ? selected : FCurrent));
}

void TPanelTypeSelectFrame::Apply()
{
    const int selected = FList->SelectedData();
    if (selected <= 0)
        return;
    // FCurrent is set before the refresh, so the highlight and the button are already off when
    // OnSelected runs.
    FCurrent = CheckedPanelType(selected);
    ShowSelection();
    if (OnSelected)
        OnSelected(FCurrent);
}

bool TPanelTypeSelectFrame::SelectStored()
{
    const int stored = FSettings.PanelType();
    if (stored <= 0 || stored >= PanelTypeCount)
        return false;
    // Selecting the row can run ShowSelection through the signal, so FCurrent has to be right
    // beforehand.
    FCurrent = CheckedPanelType(stored);
    const bool found = FList->SelectData(stored);
    // Called directly as well, because no signal comes when the selection stays the same although
    // FCurrent may have changed.
    ShowSelection();
    return found;
}

} // namespace lumivex
