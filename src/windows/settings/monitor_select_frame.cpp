/*
 * Narrows the catalogue down to one monitor through three dependent lists: the brand fills the
 * sizes, and brand and size together fill the models. A change in one list refills those that
 * depend on it, then ShowSelection looks the chosen row up and updates the description and the
 * Apply button. Apply makes the choice current and reports it through OnSelected, while
 * SelectStored sets the current model without that report. A suggested model is first selected in
 * the lists and then applied, so it takes the same path as a choice made by hand.
 */
#include "windows/settings/monitor_select_frame.h"

#include "catalogue/monitor_suggestion.h"
#include "settings/app_settings.h"
#include "windows/settings/status_edit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace lumivex {

namespace {

QListWidget* MakeList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumHeight(150);
    return list;
}

// Gives an empty string when no row is current, so callers need no null check of their own.
QString CurrentText(const QListWidget* list) { return list->currentItem() ? list->currentItem()->text() : QString(); }

} // namespace

TMonitorSelectFrame::TMonitorSelectFrame(TAppSettings& settings, QWidget* parent)
    : QWidget(parent), FSettings(settings), FBrands(MakeList(this)), FSizes(MakeList(this)), FModels(MakeList(this)),
      FSelection(new TStatusEdit(this)), FApply(new QPushButton(QStringLiteral("&Apply"), this)),
      FSuggestionText(new QLabel(this)), FUseSuggestion(new QPushButton(QStringLiteral("&Use it"), this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    // The buddy makes the shortcut letter in the label's text move the focus to the list under it.
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto* suggestion = new QHBoxLayout;
    FSuggestionText->setWordWrap(true);
    suggestion->addWidget(FSuggestionText, 1);
    suggestion->addWidget(FUseSuggestion);
    layout->addLayout(suggestion, 0, 0, 1, 3);
    layout->addWidget(label(QStringLiteral("&Brand:"), FBrands), 1, 0);
    layout->addWidget(label(QStringLiteral("Si&ze:"), FSizes), 1, 1);
    layout->addWidget(label(QStringLiteral("&Model:"), FModels), 1, 2);
    layout->addWidget(FBrands, 2, 0);
    layout->addWidget(FSizes, 2, 1);
    layout->addWidget(FModels, 2, 2);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(2, 4);
    auto* selection = new QHBoxLayout;
    FSelection->setAccessibleName(QStringLiteral("Chosen monitor"));
    selection->addWidget(FSelection, 1);
    selection->addWidget(FApply);
    layout->addLayout(selection, 3, 0, 1, 3);
    FSuggestionText->hide();
    FUseSuggestion->hide();

    // The lists are filled before their signals are connected, so the handlers do not run while
    // the first contents are being built.
    BuildMonitorCatalogue(FCatalogue);
    for (const TMonitorsList& brand : FCatalogue)
        FBrands->addItem(brand.BrandName);
    if (FBrands->count() > 0)
        FBrands->setCurrentRow(0);
    FillSizes();
    FillModels();
    ShowSelection();

    // The sizes go first because FillModels reads the current size row. Both block their own
    // list's signals, so the handlers below do not run as well.
    connect(FBrands, &QListWidget::currentRowChanged, this, [this] {
        FillSizes();
        FillModels();
        ShowSelection();
    });
    connect(FSizes, &QListWidget::currentRowChanged, this, [this] {
        FillModels();
        ShowSelection();
    });
    // A click makes the row current before it selects it: the choice shows once it is selected.
    connect(FModels, &QListWidget::currentRowChanged, this, [this] { ShowSelection(); });
    connect(FModels, &QListWidget::itemSelectionChanged, this, [this] { ShowSelection(); });
    connect(FApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(FUseSuggestion, &QPushButton::clicked, this, [this] {
        // Apply reads its model from the lists, so it may run only once the suggestion has been
        // found and selected there.
        if (FSuggestion && SelectModel(*FSuggestion))
            Apply();
    });
}

void TMonitorSelectFrame::SetSuggestion(const std::optional<TMonitorModel>& model)
{
    FSuggestion = model;
    ShowSuggestion();
}

void TMonitorSelectFrame::SuggestFromEdid(const QByteArray& edid)
{
    const std::optional<TEdidInfo> info = ParseEdid(edid);
    // An EDID that does not parse passes nullopt, which also drops an earlier suggestion and hides
    // its row.
    SetSuggestion(info ? SuggestCatalogueModel(FCatalogue, *info) : std::nullopt);
}

void TMonitorSelectFrame::ShowSuggestion()
{
    // A suggestion equal to the current model is hidden but kept, so it comes back when Apply
    // makes another model current.
    const bool show = FSuggestion && !(*FSuggestion == FCurrent);
    if (show)
        FSuggestionText->setText(QStringLiteral("Your monitor says it is a %1.").arg(FSuggestion->ToString(true)));
    FSuggestionText->setVisible(show);
    FUseSuggestion->setVisible(show);
}

void TMonitorSelectFrame::FillSizes()
{
    // Without the blocker, clear() and setCurrentRow() would run the size handler on a half-filled
    // list. The caller therefore has to call FillModels itself afterwards.
    const QSignalBlocker block(FSizes);
    FSizes->clear();
    const int brand = FindBrand(FCatalogue, CurrentText(FBrands));
    if (brand < 0)
        return;
    QList<TDiagonalSize> sizes = FCatalogue[brand].Sizes;
    // std::unique drops only neighbouring duplicates, so the sort has to come first: 24, 27, 24
    // becomes 24, 24, 27 and then 24, 27. Both work on a copy, which leaves the catalogue's order
    // alone.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    auto* all = new QListWidgetItem(AllSizes);
    all->setTextAlignment(Qt::AlignCenter);
    FSizes->addItem(all);
    // The indent becomes part of the item's text, so whoever reads a size back has to trim it.
    for (const TDiagonalSize& size : sizes)
        FSizes->addItem(QStringLiteral(" ") + size.ToString()); // a small indent
    FSizes->setCurrentRow(0);
}

void TMonitorSelectFrame::FillModels()
{
    const QSignalBlocker block(FModels);
    FModels->clear();
    const int brand = FindBrand(FCatalogue, CurrentText(FBrands));
    if (brand < 0)
        return;
    // An empty size lets every model of the brand through; any other has to equal the model's own.
    const TDiagonalSize size = TDiagonalSize::FromString(CurrentText(FSizes).trimmed());
    for (const TMonitorModel& model : FCatalogue[brand].Monitors)
        if (size.IsEmpty() || model.Size == size)
            FModels->addItem(model.ModelName);
    // No model is preselected, so after a refill Apply stays disabled until a model is chosen.
    FModels->setCurrentRow(-1);
}

bool TMonitorSelectFrame::FindSelected(TMonitorModel& found) const
{
    // A list can have a current item that is not selected; that does not count as a choice.
    if (!FModels->currentItem() || !FModels->currentItem()->isSelected())
        return false;
    return FindModel(FCatalogue, CurrentText(FBrands), CurrentText(FSizes).trimmed(), CurrentText(FModels), found);
}

void TMonitorSelectFrame::ShowSelection()
{
    TMonitorModel found;
    if (FindSelected(found)) {
        FSelection->setText(found.ToString(true));
        FSelection->SetHighlighted(!(found == FCurrent));
    } else {
        // Nothing chosen yet: a hint, not a warning colour.
        FSelection->clear();
        FSelection->setPlaceholderText(QStringLiteral("Choose your monitor's brand, size and model in the lists"));
        FSelection->SetHighlighted(false);
    }
    // The highlight is on only while the choice differs from FCurrent, so Apply is offered only
    // when it would change something.
    FApply->setEnabled(!FSelection->text().isEmpty() && FSelection->Highlighted());
}

void TMonitorSelectFrame::Apply()
{
    TMonitorModel found;
    if (!FindSelected(found))
        return;
    // FCurrent changes before the two refreshes because both compare with it: the highlight, the
    // button and a matching suggestion are gone by the time OnSelected runs.
    FCurrent = found;
    ShowSelection();
    ShowSuggestion();
    if (OnSelected)
        OnSelected(FCurrent);
}

bool TMonitorSelectFrame::SelectStored()
{
    const TMonitorModel& stored = FSettings.Monitor();
    int brand = -1;
    const int index = FindMonitor(FCatalogue, stored, brand);
    if (index < 0)
        return false;
    // This comes before SelectModel, whose own ShowSelection compares the selected row with
    // FCurrent. A stored monitor that is not found returns above and leaves the frame as it was.
    FCurrent = FCatalogue[brand].Monitors[index];
    ShowSelection();
    ShowSuggestion();
    SelectModel(stored);
    return FModels->currentItem() != nullptr;
}

bool TMonitorSelectFrame::SelectModel(const TMonitorModel& model)
{
    // Trimming the row's text removes the indent FillSizes adds, so a size matches its plain
    // ToString().
    auto selectText = [](QListWidget* list, const QString& text, Qt::CaseSensitivity cs) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().trimmed().compare(text, cs) == 0) {
                list->setCurrentRow(i);
                return true;
            }
        return false;
    };
    {
        const QSignalBlocker block(FBrands);
        if (!selectText(FBrands, model.BrandName.trimmed(), Qt::CaseInsensitive))
            return false;
    }
    FillSizes();
    {
        const QSignalBlocker block(FSizes);
        if (!selectText(FSizes, model.Size.ToString(), Qt::CaseSensitive))
            return false;
    }
    FillModels();
    bool found = false;
    {
        const QSignalBlocker block(FModels);
        found = selectText(FModels, model.ModelName, Qt::CaseInsensitive);
    }
    if (found) {
        // FindSelected accepts only a selected row, so the selection has to be in place before
        // ShowSelection looks.
        FModels->currentItem()->setSelected(true);
        FModels->scrollToItem(FModels->currentItem());
        ShowSelection();
    }
    return found;
}

} // namespace lumivex
