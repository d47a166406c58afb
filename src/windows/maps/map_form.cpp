/*
 * Renders a heat map into a picture, stretches it over the primary screen and can save it to an
 * image file. Keys, panel buttons and mouse clicks lead to the same few actions: a digit or letter
 * key clicks the matching panel button, and that click renders again. SetMap belongs before the
 * window is shown, because showEvent checks the starting buttons and then renders what FMap holds.
 * Rendering and saving both read channel, scale and colours from the panel, so a saved file
 * follows the current choice.
 */
#include "windows/maps/map_form.h"

#include "desktop/window_platform.h"
#include "settings/app_settings.h"
#include "util/errors.h"
#include "util/file_dialog_size.h"
#include "util/image_files.h"
#include "util/monotonic_clock.h"
#include "windows/maps/color_scale_line.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

namespace lumivex {

void SaveMap(const TPersistenceMap& map, int channel, bool smooth, const TPaletteGradient& colors, double scaleSeconds,
             const QString& fileName)
{
    const QImage picture = RenderMap(map, channel, smooth, colors, scaleSeconds);
    // A null picture means nothing could be rendered; throwing here keeps the file from being
    // touched.
    if (picture.isNull())
        throw EError("There is no map to save.");
    SaveImageFile(picture, fileName, TImageFileFormat::ifByExtension);
}

TMapForm::TMapForm(TAppSettings& settings, bool exposure, QWidget* parent)
    : QDialog(parent), FSettings(settings), FExposure(exposure), FPanel(new TScreenPanel(this)), FScales(new QButtonGroup(this)),
      FChannels(new QButtonGroup(this)), FSave(new QPushButton(QStringLiteral("&Save..."), FPanel)),
      FLegend(new TColorScaleLine(FPanel))
{
    setWindowTitle(exposure ? QStringLiteral("Image persistence picture") : QStringLiteral("Change map"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setModal(true);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    Milliseconds = MonotonicMilliseconds();
    // The lambda looks up Milliseconds at each call, so a clock assigned after construction is
    // used for the clicks as well.
    FClicks.Milliseconds = [this] { return Milliseconds(); };
    FClicks.Close = [this] { reject(); };
    FClicks.TogglePanel = [this] { ShowControlPanel(!ControlPanelVisible()); };
    ScreenSize = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Logical size times pixel ratio gives device pixels: 1920 x 1080 at a ratio of 1.5
        // becomes 2880 x 1620. Without a screen the size is invalid.
        return screen ? screen->geometry().size() * screen->devicePixelRatio() : QSize();
    };
    AskFileName = [this] { return AskFileNameInPictures(); };
    ShowError = [this](const QString& error) { QMessageBox::critical(this, QStringLiteral("Lumivex"), error); };
    // Rendering takes its colours from the legend, so setting them here changes the picture and
    // the legend together.
    if (!exposure)
        FLegend->SetColors(ChangeMapColors());

    FPanel->setAutoFillBackground(true);
    FPanel->setStyleSheet(QStringLiteral("QWidget#MapPanel { background: rgb(25, 25, 28); }"
                                         "QPushButton { padding: 3px 10px; }"
                                         "QPushButton:checked { background: #007acc; color: white; border: 1px solid #40a0e0; }"));
    // The style sheet selects the panel by this object name; a different name would lose the dark
    // background.
    FPanel->setObjectName(QStringLiteral("MapPanel"));
    auto* rows = new QVBoxLayout(FPanel);
    rows->setContentsMargins(12, 8, 12, 8);
    auto* layout = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    rows->addLayout(layout);
    rows->addLayout(second);
    auto group = [this, layout](QButtonGroup* buttons, const QString& title, const QStringList& captions) {
        layout->addWidget(new QLabel(title, FPanel));
        for (int i = 0; i < captions.size(); ++i) {
            auto* button = new QPushButton(captions[i], FPanel);
            button->setCheckable(true);
            // Without focus on the buttons the keys keep going to the form; a focused button would
            // take Space as a press.
            button->setFocusPolicy(Qt::NoFocus);
            // The id is the position of the caption. For the scales it is also the index into
            // ScaleSeconds, so captions and that table must keep the same order.
            buttons->addButton(button, i);
            layout->addWidget(button);
        }
        layout->addSpacing(16);
    };
    group(FScales, QStringLiteral("Scale:"), {QStringLiteral("Max"), QStringLiteral("30 min"), QStringLiteral("60 min"),
                                               QStringLiteral("90 min")});
    group(FChannels, QStringLiteral("Colour:"), {QStringLiteral("All"), QStringLiteral("Red"), QStringLiteral("Green"),
                                                  QStringLiteral("Blue")});
    FScales->button(0)->setToolTip(QStringLiteral("Scale to the largest value of the map (key 0)"));
    for (int i = 1; i < 4; ++i)
        FScales->button(i)->setToolTip(QStringLiteral("Full colour at %1 minutes or more (key %2)").arg(i * 30).arg(i));
    FSave->setFocusPolicy(Qt::NoFocus);
    FSave->setToolTip(QStringLiteral("Save the picture to a file (key S)"));
    layout->addStretch(1);
    layout->addWidget(FSave);
    FLegend->setMinimumWidth(260);
    second->addWidget(FLegend, 1);
    auto* hint = new QLabel(QStringLiteral("Esc or left click: close  ·  Space or right click: hide this panel"), FPanel);
    hint->setStyleSheet(QStringLiteral("color: #a0a0a0;"));
    second->addSpacing(16);
    second->addWidget(hint);

    // idClicked follows clicks, including click() from the keys, but not setChecked. Checking the
    // starting buttons in showEvent therefore neither stores a setting nor renders.
    connect(FScales, &QButtonGroup::idClicked, this, [this](int tag) {
        RememberScale(tag);
        Render();
    });
    connect(FChannels, &QButtonGroup::idClicked, this, [this] { Render(); });
    connect(FSave, &QPushButton::clicked, this, [this] { Save(); });
}

// Only stores the map; the picture on screen stays as it was until the next Render.
void TMapForm::SetMap(const TPersistenceMap& map) { FMap = map; }

// The exposure map and the change map remember their scale in separate settings.
int TMapForm::RememberedScale() const { return FExposure ? FSettings.PersistencePeriod() : FSettings.ChangeMapView(); }

void TMapForm::RememberScale(int tag)
{
    if (FExposure)
        FSettings.SetPersistencePeriod(tag);
    else
        FSettings.SetChangeMapView(tag);
}

// checkedId is -1 while no button is checked; that counts as the first button, Max or All.
int TMapForm::ScaleTag() const { return std::max(0, FScales->checkedId()); }
int TMapForm::Channel() const { return std::max(0, FChannels->checkedId()); }

// Goes through a real click, so a key stores the scale and renders just as the mouse does. A tag
// without a button does nothing.
void TMapForm::PressScale(int tag)
{
    if (QAbstractButton* button = FScales->button(tag))
        button->click();
}

void TMapForm::PressChannel(int channel)
{
    if (QAbstractButton* button = FChannels->button(channel))
        button->click();
}

QString TMapForm::MaximumCaption() const { return FScales->button(0)->text(); }

void TMapForm::Render()
{
    const QSize screen = ScreenSize ? ScreenSize() : QSize();
    // Tag 2, for example, passes 3600 seconds as full colour; tag 0 passes 0, the choice for the
    // map's own maximum.
    FPicture = RenderMap(FMap, Channel(), MapNeedsSmoothing(FMap, screen.width(), screen.height()), FLegend->Colors(),
                         ScaleSeconds[ScaleTag()]);
    update();
}

void TMapForm::showEvent(QShowEvent* event)
{
    // The release of a key pressed before the window appeared must not act here, such as the one
    // that opened it.
    FKeyDownSeen = false;
    CoverPrimaryScreen();
    QDialog::showEvent(event);
    ShowControlPanel(true);
    // Each showing starts with all channels, while the scale comes back from the settings.
    FChannels->button(0)->setChecked(true);
    const double maximum = FExposure ? FMap.MaxSeconds() : FMap.MaxValue();
    FScales->button(0)->setText(MapDurationText(maximum));
    const int remembered = RememberedScale();
    // A stored tag outside 0 to 3, say 7, falls back to the Max button.
    FScales->button(remembered >= 0 && remembered < 4 ? remembered : 0)->setChecked(true);
    FPanel->Place();
    // Comes last because it reads the buttons checked above.
    Render();
}

void TMapForm::CoverPrimaryScreen()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    PrepareFullScreen(windowHandle());
}

// The mouse cursor hides and returns with the panel, leaving only the picture.
void TMapForm::ShowControlPanel(bool visible)
{
    FPanel->setVisible(visible);
    if (visible)
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
}

bool TMapForm::ControlPanelVisible() const { return FPanel->isVisible(); }

void TMapForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!FPicture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fills the window without keeping the picture's proportions.
        painter.drawImage(rect(), FPicture);
    }
}

// Only notes the press, as the action waits for the release. QDialog's own handler is not called,
// so Escape does not close the window at this point.
void TMapForm::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    FKeyDownSeen = true;
}

void TMapForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // A held key can send repeated releases; these are skipped. A release counts only after a
    // press seen by this window.
    if (event->isAutoRepeat() || !FKeyDownSeen)
        return;
    FKeyDownSeen = false;
    switch (event->key()) {
    case Qt::Key_Escape: reject(); break;
    case Qt::Key_Space: ShowControlPanel(!ControlPanelVisible()); break;
    case Qt::Key_0: PressScale(0); break;
    case Qt::Key_1: PressScale(1); break;
    case Qt::Key_2: PressScale(2); break;
    case Qt::Key_3: PressScale(3); break;
    case Qt::Key_A: PressChannel(mcAll); break;
    case Qt::Key_R: PressChannel(mcRed); break;
    case Qt::Key_G: PressChannel(mcGreen); break;
    case Qt::Key_B: PressChannel(mcBlue); break;
    case Qt::Key_S: Save(); break;
    default: break;
    }
}

void TMapForm::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    FClicks.Pressed(event->button());
}

void TMapForm::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    FClicks.Released(event->button());
}

void TMapForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FPanel->Place();
}

QString TMapForm::AskFileNameInPictures()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A pictures folder can be named by the system and still not exist; the home folder then
    // serves as the start.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(this, QStringLiteral("Save the picture"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    GiveFileDialogRoom(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Windows Bitmap (*.bmp)"), QStringLiteral("JPEG (*.jpg *.jpeg)"),
                           QStringLiteral("TIFF (*.tif *.tiff)"), QStringLiteral("PNG (*.png)")});
    // The format follows the extension, so a name typed without one, such as map, becomes map.bmp.
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front() : QString();
}

void TMapForm::Save()
{
    const QString fileName = AskFileName ? AskFileName() : QString();
    if (fileName.isEmpty())
        return;
    const QSize screen = ScreenSize ? ScreenSize() : QSize();
    // Failures end here as a message, since an exception must not travel through Qt's event loop.
    try {
        SaveMap(FMap, Channel(), MapNeedsSmoothing(FMap, screen.width(), screen.height()), FLegend->Colors(),
                ScaleSeconds[ScaleTag()], fileName);
    } catch (const std::exception& error) {
        // Both texts go into one arg call, so a %2 inside the file name is not taken for a
        // placeholder.
        if (ShowError)
            ShowError(QStringLiteral("Unable to save \"%1\": %2").arg(fileName, QString::fromUtf8(error.what())));
    }
}

} // namespace lumivex
