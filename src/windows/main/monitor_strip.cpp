/*
 * Shows a row of cells, each with a small persistence picture above a monitor's name, and reports
 * a click by the cell's index. SetTiles rebuilds the cells only when their number changes and
 * otherwise refreshes them in place. SetState remembers the frame, grey and clickable values, so
 * that cells built later get them too. FCells and FPictures run in parallel: the same index means
 * the same monitor.
 */
#include "windows/main/monitor_strip.h"

#include "windows/main/persistence_picture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivex {

namespace {
// Logical pixels: thumbnails, the main picture stays the large one.
constexpr int TileHeight = 72;
// Multiplied first, then divided: 72 * 16 / 9 is 128, which makes a cell 168 wide.
constexpr int TileWidth = TileHeight * 16 / 9;
constexpr int CellWidth = TileWidth + 40; // room for a name on two lines
} // namespace

TMonitorStrip::TMonitorStrip(QWidget* parent) : QWidget(parent), FRow(new QHBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(QStringLiteral("Other monitors"), this);
    caption->setStyleSheet(QStringLiteral("color: #b0b0b0;"));
    layout->addWidget(caption);
    FRow->setContentsMargins(0, 0, 0, 0);
    FRow->setSpacing(8);
    layout->addLayout(FRow);
    hide();
}

void TMonitorStrip::SetTiles(const std::vector<TMonitorTile>& tiles)
{
    if (tiles.size() != FPictures.size()) {
        // Deleting a cell deletes its picture and label with it, so FPictures must be cleared
        // along with FCells.
        for (QWidget* cell : FCells)
            delete cell;
        FCells.clear();
        FPictures.clear();
        // takeAt hands over the layout item, so it has to be deleted here; this also removes the
        // old trailing stretch.
        while (FRow->count() > 0)
            delete FRow->takeAt(0);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            auto* cell = new QWidget(this);
            cell->setFixedWidth(CellWidth);
            auto* column = new QVBoxLayout(cell);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(1);
            auto* picture = new TPersistencePicture(cell);
            picture->setFixedSize(TileWidth, TileHeight);
            picture->SetEmptyText(QStringLiteral("None"));
            // The index is captured by value, since the loop variable is gone by the time of a
            // click.
            picture->OnClick = [this, i] {
                if (OnClick)
                    OnClick(int(i));
            };
            auto* name = new QLabel(cell);
            name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            name->setWordWrap(true);
            name->setStyleSheet(QStringLiteral("color: #b0b0b0;"));
            column->addWidget(picture, 0, Qt::AlignHCenter);
            column->addWidget(name);
            FRow->addWidget(cell);
            FCells.push_back(cell);
            FPictures.push_back(picture);
        }
        FRow->addStretch(1);
        SetState(FFrame, FGrey, FClickable);
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        FPictures[i]->SetPicture(tiles[i].Picture, tiles[i].Percent);
        // Works because a cell holds just one label.
        auto* name = FCells[i]->findChild<QLabel*>();
        name->setText(tiles[i].Name); // the percent is on the picture
        // Set after SetState, which gives the pictures a tooltip of their own.
        FPictures[i]->setToolTip(tiles[i].Name);
    }
    setVisible(!tiles.empty());
}

QString TMonitorStrip::TileName(int index) const
{
    // A negative index turns into a huge unsigned one, so at() throws for it as for one past the
    // end.
    return FCells.at(std::size_t(index))->findChild<QLabel*>()->text();
}

void TMonitorStrip::SetState(QColor frame, bool grey, bool clickable)
{
    FFrame = frame;
    FGrey = grey;
    FClickable = clickable;
    for (TPersistencePicture* picture : FPictures) {
        picture->SetFrameColor(frame);
        picture->SetGrey(grey);
        picture->SetClickable(clickable);
    }
}

} // namespace lumivex
