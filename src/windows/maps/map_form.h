#pragma once
// The heat-map windows: the exposure map (how long each sub-pixel was driven hard) and the
// change map (how often it changed), full window, with a bottom panel to choose the scale and
// the colour channel, a legend and a Save button.
#include "model/heat_map.h"
#include "windows/fullscreen/screen_panel.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;

namespace lumivex {

class TAppSettings;
class TColorScaleLine;

// Renders the map and writes it in the format of the file name's extension (BMP for an
// unknown one); raises EError with the reason when it cannot, leaving no partial file.
void SaveMap(const TPersistenceMap& map, int channel, bool smooth, const TPaletteGradient& colors,
             double scaleSeconds, const QString& fileName);

class TMapForm : public QDialog {
public:
    static inline const int ScaleSeconds[4] = {0, 1800, 3600, 5400};

    void SetMap(const TPersistenceMap& map);
    const TPersistenceMap& Map() const { return FMap; }
    void ShowControlPanel(bool visible);
    bool ControlPanelVisible() const;
    int ScaleTag() const;
    int Channel() const;
    void PressScale(int tag);
    void PressChannel(int channel);
    QString MaximumCaption() const;
    const QImage& Picture() const { return FPicture; }
    TColorScaleLine* Legend() const { return FLegend; }
    // The screen size that decides smoothing (a map smaller than it was taken at a reduced scale).
    std::function<QSize()> ScreenSize;
    std::function<qint64()> Milliseconds;
    // Asks for the file to save to; empty when the user cancels.
    std::function<QString()> AskFileName;
    std::function<void(const QString& error)> ShowError;
    void Save();

protected:
    TMapForm(TAppSettings& settings, bool exposure, QWidget* parent);
    void Render();
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int RememberedScale() const;
    void RememberScale(int tag);
    void CoverPrimaryScreen();
    QString AskFileNameInPictures();

    TAppSettings& FSettings;
    bool FExposure;
    TPersistenceMap FMap;
    QImage FPicture;
    TScreenPanel* FPanel;
    QButtonGroup* FScales;
    QButtonGroup* FChannels;
    QPushButton* FSave;
    TColorScaleLine* FLegend;
    bool FKeyDownSeen = false;
    TScreenClicks FClicks;
};

class TExposureMapForm : public TMapForm {
public:
    explicit TExposureMapForm(TAppSettings& settings, QWidget* parent = nullptr) : TMapForm(settings, true, parent) {}
};

class TChangeMapForm : public TMapForm {
public:
    explicit TChangeMapForm(TAppSettings& settings, QWidget* parent = nullptr) : TMapForm(settings, false, parent) {}
};

} // namespace lumivex
