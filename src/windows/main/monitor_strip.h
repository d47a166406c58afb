#pragma once
// The main window's row of small pictures, one per monitor beside the primary one: each
// monitor's persistence picture with its percent and its name under it; a click opens that
// monitor's map. Hidden while there is no other monitor.
#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace lumivex {

class TPersistencePicture;

struct TMonitorTile {
    QString Name;
    QImage Picture; // null: no persistence to show
    int Percent = 0;
};

class TMonitorStrip : public QWidget {
public:
    explicit TMonitorStrip(QWidget* parent = nullptr);

    void SetTiles(const std::vector<TMonitorTile>& tiles);
    int TileCount() const { return int(FPictures.size()); }
    TPersistencePicture* Tile(int index) const { return FPictures.at(std::size_t(index)); }
    QString TileName(int index) const;
    // The state of the protection, as the main picture shows it.
    void SetState(QColor frame, bool grey, bool clickable);
    std::function<void(int index)> OnClick;

private:
    QHBoxLayout* FRow;
    std::vector<TPersistencePicture*> FPictures;
    std::vector<QWidget*> FCells;
    QColor FFrame = Qt::red;
    bool FGrey = false;
    bool FClickable = false;
};

} // namespace lumivex
