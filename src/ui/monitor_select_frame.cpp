/*
 * Three lists narrow a monitor catalogue from brand to size to model, and a text field shows the
 * choice. A change in one list refills the lists after it and ends in ShowSelection, which works
 * out the field, its highlight and the Apply button from the lists and FCurrent, the last applied
 * or stored monitor. Apply takes the choice over and calls OnSelected; SelectStored brings the
 * lists to the monitor in the settings without that call. Refills block the list's own signals, so
 * the caller has to go on to the next step itself: sizes, models, ShowSelection.
 */
#include "ui/monitor_select_frame.h"

#include "settings/app_settings.h"
#include "ui/status_edit.h"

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

QString CurrentText(const QListWidget* list) { return list->currentItem() ? list->currentItem()->text() : QString(); }

} // namespace

TMonitorSelectFrame::TMonitorSelectFrame(TAppSettings& settings, QWidget* parent)
    : QWidget(parent), FSettings(settings), FBrands(MakeList(this)), FSizes(MakeList(this)), FModels(MakeList(this)),
      FSelection(new TStatusEdit(this)), FApply(new QPushButton(QStringLiteral("&Apply"), this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    layout->addWidget(label(QStringLiteral("&Brand:"), FBrands), 0, 0);
    layout->addWidget(label(QStringLiteral("Si&ze:"), FSizes), 0, 1);
    layout->addWidget(label(QStringLiteral("&Model:"), FModels), 0, 2);
    layout->addWidget(FBrands, 1, 0);
    layout->addWidget(FSizes, 1, 1);
    layout->addWidget(FModels, 1, 2);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(2, 4);
    auto* selection = new QHBoxLayout;
    FSelection->setAccessibleName(QStringLiteral("Chosen monitor"));
    selection->addWidget(FSelection, 1);
    selection->addWidget(FApply);
    layout->addLayout(selection, 2, 0, 1, 3);

    BuildMonitorCatalogue(FCatalogue);
    for (const TMonitorsList& brand : FCatalogue)
        FBrands->addItem(brand.BrandName);
    if (FBrands->count() > 0)
        FBrands->setCurrentRow(0);
    // The handlers are connected further down, so the first fill calls the three steps by hand.
    FillSizes();
    FillModels();
    ShowSelection();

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
}

void TMonitorSelectFrame::FillSizes()
{
    // Without the blocker, clear() and setCurrentRow() would run the handler of FSizes in the
    // middle of the refill.
    const QSignalBlocker block(FSizes);
    FSizes->clear();
    const int brand = FindBrand(FCatalogue, CurrentText(FBrands));
    if (brand < 0)
        return;
    // Works on a copy, so the catalogue keeps its order. unique drops only equal neighbours, hence
    // the sort: A, B, A becomes A, A, B and then A, B.
    QList<TDiagonalSize> sizes = FCatalogue[brand].Sizes;
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    auto* all = new QListWidgetItem(AllSizes);
    all->setTextAlignment(Qt::AlignCenter);
    FSizes->addItem(all);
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
    // The size entries carry a leading space, which is trimmed before parsing. An empty size puts
    // no limit on the models.
    const TDiagonalSize size = TDiagonalSize::FromString(CurrentText(FSizes).trimmed());
    for (const TMonitorModel& model : FCatalogue[brand].Monitors)
        if (size.IsEmpty() || model.Size == size)
            FModels->addItem(model.ModelName);
    // No model is preselected: after a change of brand or size the field is empty and Apply is off
    // until a model is picked.
    FModels->setCurrentRow(-1);
}

bool TMonitorSelectFrame::FindSelected(TMonitorModel& found) const
{
    // The current item can be unselected, as between the two steps of a click, and then nothing
    // counts as chosen.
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
        FSelection->clear();
        FSelection->SetHighlighted(true);
    }
    // Apply is on only for a choice that differs from FCurrent. With nothing chosen the highlight
    // is on too, so it is the empty text that turns the button off.
    FApply->setEnabled(!FSelection->text().isEmpty() && FSelection->Highlighted());
}

void TMonitorSelectFrame::Apply()
{
    TMonitorModel found;
    if (!FindSelected(found))
        return;
    FCurrent = found;
    // With FCurrent changed, this removes the highlight and disables Apply before the callback
    // runs.
    ShowSelection();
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
    FCurrent = FCatalogue[brand].Monitors[index];
    ShowSelection();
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
        if (!selectText(FBrands, stored.BrandName.trimmed(), Qt::CaseInsensitive))
            return true;
    }
    // The brand was set with signals blocked, so its sizes and, below, the models have to be
    // refilled by hand.
    FillSizes();
    {
        const QSignalBlocker block(FSizes);
        if (!selectText(FSizes, stored.Size.ToString(), Qt::CaseSensitive))
            return true;
    }
    FillModels();
    bool found = false;
    {
        const QSignalBlocker block(FModels);
        found = selectText(FModels, stored.ModelName, Qt::CaseInsensitive);
    }
    if (found) {
        FModels->scrollToItem(FModels->currentItem());
        ShowSelection();
    }
    return found;
}

} // namespace lumivex
