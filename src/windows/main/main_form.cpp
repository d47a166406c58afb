/*
 * Builds the main window and ties its controls to callbacks that the owner sets. Buttons, popup
 * actions and clicks on the main picture or the chart go through RunCommand, which drops disabled
 * commands, handles hiding here and passes the rest to OnCommand. In the other direction
 * ShowState, AddChartValue and RefreshPicture push the state, the ticks and the pictures into the
 * child widgets. Content and menus must both exist before the first ShowState, because it touches
 * the chart, the pictures and the start button. Closing becomes hiding unless ReallyClose is set.
 */
#include "windows/main/main_form.h"

#include "settings/app_settings.h"
#include "util/version_info.h"
#include "windows/main/carbon_icons.h"
#include "windows/main/persistence_picture.h"
#include "windows/main/side_menu.h"
#include "windows/maps/dynamic_chart.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace lumivex {

namespace {

// The chart's colours, running and otherwise.
const QColor GridActive(0, 0x80, 0), Lime(0, 0xFF, 0), Yellow(0xFF, 0xFF, 0);
const QColor GridIdle(0x80, 0x80, 0x80), Silver(0xC0, 0xC0, 0xC0), White(0xFF, 0xFF, 0xFF);
// The same red as the #ff3030 that ShowState writes into the status text; change the two together.
const QColor NotWorkingRed(0xFF, 0x30, 0x30);

// The label has no parent yet; the layout it is added to gives it one.
QLabel* SectionCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #a0a0a0;"));
    return label;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), FMenu(new TSideMenu), FPopup(new QMenu(this))
{
    setWindowTitle(QStringLiteral("Lumivex 2017, version %1").arg(ProgramVersion.ToString()));
    // The array has no initialiser of its own, and ShowState and RunCommand read it, so it is
    // filled before either can run.
    std::fill(std::begin(FEnabled), std::end(FEnabled), true);
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FMenu);
    QWidget* content = BuildContent();
    layout->addWidget(content, 1);
    setCentralWidget(central);
    BuildMenus();
    FMenu->SetExpanded(true, false);
    // The window has no useful size yet, so the first distance (window width less menu width)
    // comes from the content's preferred width.
    FMenuDistance = content->sizeHint().width();
    // While the menu slides, the window grows or shrinks with it and the content keeps its width:
    // with a distance of 700, a menu at 120 makes the window 820 wide. Changes without animation
    // are left alone, because the code that makes them sets the window size itself.
    FMenu->OnWidthChanged = [this](int width) {
        if (FMenu->Animating())
            resize(width + FMenuDistance, height());
    };
    // The distance is measured again at each toggle, since the user may have resized the window in
    // the meantime.
    FMenu->OnToggled = [this](bool expanded) {
        FMenuDistance = width() - FMenu->width();
        if (FSettings)
            FSettings->SetMenuExpanded(expanded);
    };
    // Gives the labels, colours and button their stopped look, so nothing is blank before the
    // first report.
    ShowState(false, false);
    resize(FMenu->OpenWidth() + FMenuDistance, 470);
}

TMainForm::~TMainForm() = default;

QWidget* TMainForm::BuildContent()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(8);

    // The header: the state and the device. Dragging it moves the window.
    FHeader = new QWidget;
    FHeader->installEventFilter(this);
    auto* header = new QVBoxLayout(FHeader);
    header->setContentsMargins(0, 0, 0, 4);
    header->setSpacing(2);
    FStatus = new QLabel;
    QFont statusFont = FStatus->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.35);
    statusFont.setBold(true);
    FStatus->setFont(statusFont);
    FStatus->setTextFormat(Qt::RichText);
    FStatus->setWordWrap(true);
    FStatus->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's target is a plain word, not an address, and must match the href that ShowState
    // writes.
    connect(FStatus, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QLatin1String("use-screen-resolution") && OnUseScreenResolution)
            OnUseScreenResolution();
    });
    header->addWidget(FStatus);
    FDevice = new QLabel;
    FDevice->setStyleSheet(QStringLiteral("color: #b0b0b0;"));
    FDevice->setWordWrap(true);
    header->addWidget(FDevice);
    layout->addWidget(FHeader);

    FPictureCaption = SectionCaption(QStringLiteral("Image persistence estimate"));
    layout->addWidget(FPictureCaption);
    FPicture = new TPersistencePicture;
    FPicture->OnClick = [this] { RunCommand(cmPersistencePicture); };
    layout->addWidget(FPicture, 3);
    FStrip = new TMonitorStrip;
    FStrip->OnClick = [this](int index) {
        if (OnOtherPicture)
            OnOtherPicture(index);
    };
    layout->addWidget(FStrip);

    layout->addWidget(SectionCaption(QStringLiteral("Screen activity")));
    FChart = new TDynamicChart;
    FChart->setMinimumSize(360, 110);
    FChart->SetBackground({TChartFill::cfTopToBottom, QColor(10, 10, 10), QColor(35, 35, 35)});
    FChart->SetGridX(30); // a line every half minute
    FChart->SetGridY(20);
    // The order of these two calls fixes the graph numbers: ShowState and AddChartValue use 0 for
    // the values and 1 for their average.
    FChart->AddGraph(Silver).SetPenWidth(1);
    FChart->AddGraph(White).SetPenWidth(2);
    // The chart's clicks are caught in eventFilter, which turns them into cmChangeMap.
    FChart->installEventFilter(this);
    layout->addWidget(FChart, 2);
    return content;
}

// Each control made through the two helpers is also stored under its command, which is how
// SetCommandEnabled finds it. A button or action added without them would stay enabled when its
// command is switched off.
void TMainForm::BuildMenus()
{
    auto button = [this](TMainCommand command, TCarbonIcon icon, const QString& caption) {
        QPushButton* b = FMenu->AddButton(CarbonIcon(icon), caption, [this, command] { RunCommand(command); });
        FCommandControls[command].append(b);
        return b;
    };
    button(cmSettings, ciSettings, QStringLiteral("Settings"));
    FMenu->AddSeparator();
    button(cmTrialRelaxation, ciRelaxation, QStringLiteral("Overvoltage Relaxation"));
    button(cmTrialMatrix, ciMatrix, QStringLiteral("Matrix Normalization"));
    button(cmTrialBoundary, ciBoundary, QStringLiteral("Boundary Normalization"));
    FMenu->AddSeparator();
    button(cmTest20, ciPersistenceTest, QStringLiteral("20-Minute Test"));
    button(cmTest40, ciPersistenceTest, QStringLiteral("40-Minute Test"));
    button(cmTest60, ciPersistenceTest, QStringLiteral("60-Minute Test"));
    FMenu->AddSeparator();
    button(cmGreyScreen, ciGreyScreen, QStringLiteral("Grey Screen"));
    button(cmSweepView, ciSweep, QStringLiteral("Sweep View"));
    button(cmAnalyseImage, ciAnalyse, QStringLiteral("Analyse an Image File"));
    button(cmMeasureGhost, ciMeasure, QStringLiteral("Measure the ghost…"));
    FMenu->AddSeparator();
    FStartStop = button(cmStartStop, ciStart, QStringLiteral("Start Protection"));
    // This button opens the popup and stands for no command, so it is added directly and not
    // stored in FCommandControls.
    QPushButton* more = FMenu->AddButton(CarbonIcon(ciMore), QStringLiteral("More"), [this] { FPopup->popup(QCursor::pos()); });
    Q_UNUSED(more);
    // Eleven command buttons come before this one, so counting from 0 it is number 11. Adding or
    // moving a button above it means changing StartStopButtonIndex too.
    Q_ASSERT(FMenu->Button(StartStopButtonIndex) == FStartStop);

    auto action = [this](TMainCommand command, const QString& caption) {
        QAction* a = FPopup->addAction(caption, this, [this, command] { RunCommand(command); });
        FCommandControls[command].append(a);
    };
    action(cmCheckUpdates, QStringLiteral("Check for Updates"));
    action(cmSupportRequest, QStringLiteral("Support Request..."));
    action(cmWebSite, QStringLiteral("Lumivex Web Site"));
    action(cmProblemReport, QStringLiteral("Report a Problem..."));
    action(cmAbout, QStringLiteral("About Lumivex"));
    FPopup->addSeparator();
    action(cmHideWindow, QStringLiteral("Hide Window"));
    action(cmExit, QStringLiteral("Exit"));
}

// Besides greying the controls, this sets the flag that RunCommand tests. That is what blocks
// cmChangeMap and cmPersistencePicture, which have no button or action here and come from clicks
// on the chart and the picture.
void TMainForm::SetCommandEnabled(TMainCommand command, bool enabled)
{
    FEnabled[command] = enabled;
    for (QObject* control : FCommandControls[command]) {
        if (auto* b = qobject_cast<QPushButton*>(control))
            b->setEnabled(enabled);
        else if (auto* a = qobject_cast<QAction*>(control))
            a->setEnabled(enabled);
    }
}

bool TMainForm::CommandEnabled(TMainCommand command) const { return FEnabled[command]; }

void TMainForm::RunCommand(TMainCommand command)
{
    if (!FEnabled[command])
        return;
    // Hiding is settled here and never reaches OnCommand. Without a tray callback the window
    // simply hides.
    if (command == cmHideWindow) {
        if (OnHideToTray)
            OnHideToTray();
        else
            hide();
        return;
    }
    if (OnCommand)
        OnCommand(command);
}

// Two flags give three looks: not running is red, running and paused is yellow with grey pictures,
// running and not paused is green. Clicks on the chart and the pictures are offered only in the
// last one, and only if their command is enabled.
void TMainForm::ShowState(bool running, bool paused, const QString& reason, bool offerResolutionFix)
{
    FRunning = running;
    FPaused = paused;
    if (running) {
        FMenu->SetCaption(FStartStop, QStringLiteral("Stop Protection"));
        FStartStop->setIcon(CarbonIcon(ciStop));
    } else if (!paused) {
        // With running false and paused true neither branch applies, and the button keeps its
        // present caption and icon.
        FMenu->SetCaption(FStartStop, QStringLiteral("Start Protection"));
        FStartStop->setIcon(CarbonIcon(ciStart));
    }
    const bool active = running && !paused;
    FChart->BeginUpdate();
    FChart->SetGridColor(active ? GridActive : GridIdle);
    FChart->Graph(0)->SetColor(active ? Lime : Silver);
    FChart->Graph(1)->SetColor(active ? Yellow : White);
    // A stopped chart is emptied, so the values of one run don't enter the next run's extremes and
    // average.
    if (!running) {
        FChart->SetCaption(TDynamicChart::TopRight, QString());
        FChart->Graph(0)->Clear();
        FChart->Graph(1)->Clear();
    }
    FChart->EndUpdate();
    const bool chartClicks = active && FEnabled[cmChangeMap];
    FChart->setCursor(chartClicks ? Qt::PointingHandCursor : Qt::ArrowCursor);
    FChart->setToolTip(chartClicks ? QStringLiteral("Click to view the change map") : QString());

    FPicture->SetClickable(active && FEnabled[cmPersistencePicture]);
    FPicture->SetGrey(running && paused);
    FPicture->SetFrameColor(active ? Lime : running ? Yellow : NotWorkingRed);
    FStrip->SetState(active ? Lime : running ? Yellow : NotWorkingRed, running && paused,
                     active && FEnabled[cmPersistencePicture]);
    // The pictures are cleared at once, because RefreshPicture returns early while the window is
    // hidden and might not do it.
    if (!running) {
        FPicture->SetPicture(QImage(), 0);
        FPicture->SetMessage(QString());
        FPictureCaption->setText(QStringLiteral("Image persistence estimate"));
        FStrip->SetTiles({});
    }
    FPicture->SetEmptyText(running ? QStringLiteral("No image persistence on the screen")
                                   : QStringLiteral("Start the protection to follow image persistence"));

    const QString state = !running ? QStringLiteral("<span style='color:#ff3030'>NOT WORKING</span>")
                          : paused ? QStringLiteral("<span style='color:#ffff00'>PAUSED</span>")
                                   : QStringLiteral("<span style='color:#00ff00'>ACTIVE</span>");
    QString text = QStringLiteral("Screen Protection: %1").arg(state);
    // The label shows rich text, so the reason is escaped: "a<b" would otherwise be read as the
    // start of a tag.
    if ((!running || paused) && !reason.isEmpty())
        text += QStringLiteral("<br><span style='font-size:small; font-weight:normal; color:#ffd27f'>%1</span>")
                    .arg(reason.toHtmlEscaped());
    // The link is left out when no handler is set, as a click on it would do nothing.
    if (running && paused && offerResolutionFix && OnUseScreenResolution)
        text += QStringLiteral("<br><a href='use-screen-resolution' style='font-size:small; font-weight:normal; "
                               "color:#7fc8ff'>Use the screen's resolution</a>");
    FStatus->setText(text);
}

QString TMainForm::StatusText() const { return FStatus->text(); }
QString TMainForm::DeviceText() const { return FDevice->text(); }

// The value is added before the extremes and the average are read, so it counts in them: if the
// graph holds 10 and 20, a tick of 60 makes the upper caption 60% and leaves the lower at 10%.
void TMainForm::AddChartValue(int percent)
{
    FChart->BeginUpdate();
    TDynamicGraph& values = *FChart->Graph(0);
    values.Add(percent);
    FChart->SetCaption(TDynamicChart::TopLeft, QStringLiteral("%1%").arg(values.MaxValue()));
    FChart->SetCaption(TDynamicChart::BottomLeft, QStringLiteral("%1%").arg(values.MinValue()));
    FChart->SetCaption(TDynamicChart::TopRight, QStringLiteral("%1%").arg(percent));
    FChart->Graph(1)->Add(values.Average());
    FChart->EndUpdate();
}

// The wear text chooses the mode: if it is empty, the caption and picture are those of the
// persistence estimate, otherwise those of panel wear. The render callbacks are called only while
// running; when stopped, the empty defaults clear the picture and the strip.
void TMainForm::RefreshPicture()
{
    if (!isVisible())
        return;
    std::pair<QImage, int> picture;
    const QString wear = FRunning && WearText ? WearText() : QString();
    FPictureCaption->setText(wear.isEmpty() ? QStringLiteral("Image persistence estimate")
                                            : QStringLiteral("OLED panel wear"));
    FPicture->SetMessage(wear);
    if (FRunning && RenderPicture)
        picture = RenderPicture();
    // Asked for after rendering, because the scale's top is wanted only with a wear text and a
    // picture that isn't null.
    FPicture->SetScaleTop(!wear.isEmpty() && !picture.first.isNull() && WearScaleTop ? WearScaleTop() : QString());
    FPicture->SetPicture(picture.first, picture.second);
    FStrip->SetTiles(FRunning && RenderOtherPictures ? RenderOtherPictures() : std::vector<TMonitorTile>());
}

void TMainForm::RefreshDeviceLine()
{
    if (FSettings)
        SetDeviceDescription(FSettings->DisplayDescription());
}

void TMainForm::SetDeviceDescription(const QString& text) { FDevice->setText(text); }

// Catches up on what was skipped while hidden. Qt already counts the widget as visible when this
// event arrives, so the check in RefreshPicture passes.
void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The constructor opens the menu before any settings are attached, so the stored state is
    // applied here. The window is resized by the same amount as the menu: 900 wide with a menu of
    // 200, then a menu of 50, gives 750.
    if (FSettings && FMenu->Expanded() != FSettings->MenuExpanded()) {
        const int distance = width() - FMenu->width();
        FMenu->SetExpanded(FSettings->MenuExpanded(), false);
        resize(FMenu->width() + distance, height());
    }
    RefreshDeviceLine();
    RefreshPicture();
    if (OnShown)
        OnShown();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (ReallyClose) {
        event->accept();
        return;
    }
    // Ignoring the event keeps the window and its contents alive, ready to be shown again.
    event->ignore();
    RunCommand(cmHideWindow);
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // Alt+F4 hides the window like its close button.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier && !ReallyClose) {
        // Returning here keeps the key from the base class; once ReallyClose is set, the key is
        // passed on instead.
        RunCommand(cmHideWindow);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Watches the header and the chart for the form. A left press on the header starts a window move
// by the window system, which needs the native window handle, and the event is consumed. A release
// on the chart is acted on but still passed on.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == FHeader && mouse->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == FChart) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the chart. A press that is dragged off the chart before
        // release therefore doesn't count as a click.
        if (mouse->button() == Qt::LeftButton && FRunning && !FPaused && FChart->rect().contains(mouse->position().toPoint()))
            RunCommand(cmChangeMap);
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace lumivex
