/*
 * Shows full-screen greys for finding image persistence, as a plain fill or with a moving band
 * drawn by a render thread. Both kinds of window pass their keys and clicks to a TViewingInput,
 * whose callbacks close the window, toggle the panel or pick a swatch. The swatch bar holds the
 * chosen colour; its OnChange brings it to the painted grey or to the running thread. Each showing
 * resets the key state, the panel and the default swatch, so nothing carries over from the last
 * one.
 */
#include "windows/fullscreen/viewing_screens.h"

#include "patterns/guide_marks.h"
#include "patterns/render_threads.h"
#include "util/monotonic_clock.h"
#include "windows/fullscreen/color_swatch_bar.h"
#include "windows/fullscreen/gl_pattern_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace lumivex {

namespace {

// Swatch indexes count from 0, so index 1 is the grey that key 2 chooses.
constexpr int GreyScreenSwatch = 1;
constexpr int SweepSwatch = 2;

} // namespace

// --- TViewingPanel

TViewingPanel::TViewingPanel(const QString& title, QWidget* window) : TScreenPanel(window), FSwatches(new TColorSwatchBar(this))
{
    // A plain look of its own over the grey, whatever the application's style.
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QWidget { background: rgba(20, 20, 20, 235); color: #f0f0f0; }"
                                 "QToolButton { border: 1px solid #606060; padding: 0; }"
                                 "QToolButton:checked { border: 2px solid #ffffff; }"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(title, this);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    caption->setFont(font);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("Grey:"), this));
    FSwatches->SetColors(ViewingGreys());
    row->addWidget(FSwatches);
    row->addStretch(1);
    layout->addLayout(row);
    auto* hint = new QLabel(QStringLiteral("1 to 6: choose the grey  ·  Space or right click: hide this panel  ·  "
                                           "Esc or left click: close"),
                            this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
}

// --- TViewingInput

void TViewingInput::KeyReleased(int key, bool autoRepeat)
{
    // A release without a press since Shown comes from a key that was already down when the window
    // appeared, such as the one that opened it, and is dropped. One release uses up the flag: of
    // two keys held together, only the first one let go counts.
    if (autoRepeat || !FKeyDownSeen)
        return;
    FKeyDownSeen = false;
    // The digit keys have consecutive codes, so key 4 gives index 3.
    if (key == Qt::Key_Escape)
        Close();
    else if (key == Qt::Key_Space)
        TogglePanel();
    else if (key >= Qt::Key_1 && key <= Qt::Key_6)
        SelectGrey(key - Qt::Key_1);
}

// --- TGrayScreenForm

TGrayScreenForm::TGrayScreenForm(QWidget* parent) : TGrayScreenForm(QStringLiteral("Grey screen"), GreyScreenSwatch, parent) {}

TGrayScreenForm::TGrayScreenForm(const QString& title, int defaultSwatch, QWidget* parent)
    : QDialog(parent), FPanel(new TViewingPanel(title, this)), FDefaultSwatch(defaultSwatch)
{
    setWindowTitle(QStringLiteral("Lumivex"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    // Tells Qt not to clear the background first; paintEvent keeps its side by filling the whole
    // window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    FInput.Milliseconds = MonotonicMilliseconds();
    FInput.Close = [this] { reject(); };
    FInput.TogglePanel = [this] { ShowControlPanel(!ControlPanelVisible()); };
    FInput.SelectGrey = [this](int index) { Swatches()->SetItemIndex(index); };
    Swatches()->OnChange = [this] {
        FGrey = Swatches()->SelectedColor();
        update();
    };
    // Gives Grey() and the first paint a colour before any swatch has changed.
    FGrey = Swatches()->SelectedColor();
}

void TGrayScreenForm::ShowControlPanel(bool visible)
{
    FPanel->setVisible(visible);
    if (visible)
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
    // The persistence view draws its guide marks only while the panel is visible, so the whole
    // window is repainted, not just the panel's place.
    update();
}

void TGrayScreenForm::hideEvent(QHideEvent* event)
{
    // Spontaneous events come from the window system, for example on minimising, and leave the
    // inhibitor as it is. showEvent makes the same test, which keeps Inhibit and Release paired.
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FKeepDisplayOn.Release();
}

void TGrayScreenForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        FKeepDisplayOn.Inhibit(QStringLiteral("Showing a grey screen to look for image persistence"), winId());
    FInput.Shown();
    CoverPrimaryMonitor(*this);
    PrepareFullScreen(windowHandle());
    QDialog::showEvent(event);
    ShowControlPanel(true);
    // Goes back to the default on each showing. FGrey is then read directly, so it is right
    // whether or not this call reported a change.
    Swatches()->SetItemIndex(FDefaultSwatch);
    FGrey = Swatches()->SelectedColor();
    FPanel->Place();
}

void TGrayScreenForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), FGrey);
}

void TGrayScreenForm::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    FInput.KeyPressed();
}

void TGrayScreenForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    FInput.KeyReleased(event->key(), event->isAutoRepeat());
}

void TGrayScreenForm::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    FInput.Pressed(event->button());
}

void TGrayScreenForm::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    FInput.Released(event->button());
}

void TGrayScreenForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FPanel->Place();
    update();
}

// --- TPersistenceViewForm

TPersistenceViewForm::TPersistenceViewForm(QWidget* parent)
    : TGrayScreenForm(QStringLiteral("Look for image persistence on the grey"), GreyScreenSwatch, parent)
{
}

// The base fills the whole window, so it has to paint before the marks. Hiding the panel hides
// them too and leaves a plain grey.
void TPersistenceViewForm::paintEvent(QPaintEvent* event)
{
    TGrayScreenForm::paintEvent(event);
    if (!ControlPanelVisible())
        return;
    // The base's painter has ended by now; a widget can have only one active painter at a time.
    QPainter painter(this);
    DrawGuideMarks(painter, width(), height());
}

// --- TSweepViewForm

TSweepViewForm::TSweepViewForm(QWidget* parent)
    : TFullScreenForm(parent, 0), FPanel(new TViewingPanel(QStringLiteral("Sweep view"), this))
{
    setWindowTitle(QStringLiteral("Lumivex"));
    FPanel->raise();
    FInput.Milliseconds = [this] { return Milliseconds(); };
    FInput.Close = [this] { done(QDialog::Rejected); };
    FInput.TogglePanel = [this] { ShowControlPanel(!ControlPanelVisible()); };
    FInput.SelectGrey = [this](int index) { Swatches()->SetItemIndex(index); };
    // A running sweep takes the new colour without a restart. With no sweep thread, update()
    // repaints the window, which shows the grey itself when there is no canvas.
    Swatches()->OnChange = [this] {
        if (auto* sweep = dynamic_cast<TSweepLineThread*>(RenderThread()))
            sweep->SetClearColor(Swatches()->SelectedColor().rgb());
        else
            update();
    };
}

// Without OpenGL the window still shows the grey, without the band.
void TSweepViewForm::paintEvent(QPaintEvent* event)
{
    if (HasCanvas()) {
        TFullScreenForm::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Swatches()->SelectedColor());
}

void TSweepViewForm::ShowControlPanel(bool visible)
{
    FPanel->setVisible(visible);
    if (visible)
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
    update();
}

// The thread gets its size and first colour when it is built, so each start replaces the old
// thread. The size is rounded to whole device pixels: a width of 1707 at ratio 1.5 is 2560.5 and
// becomes 2561. Without a canvas nothing starts.
void TSweepViewForm::StartSweep()
{
    if (!HasCanvas())
        return;
    DestroyRenderThread();
    // The band is drawn in device pixels, over the whole window.
    const QSize size(int(std::lround(width() * devicePixelRatioF())), int(std::lround(height() * devicePixelRatioF())));
    SetRenderThread(std::make_unique<TSweepLineThread>(Surface(), size.width(), size.height(), FrameRate,
                                                       Swatches()->SelectedColor().rgb()));
    ++FSweepStarts;
    StartRenderThread();
}

void TSweepViewForm::showEvent(QShowEvent* event)
{
    FInput.Shown();
    // Covering comes before StartSweep, which reads the window's size, and so does the choice of
    // swatch below, which gives the new thread its colour.
    Cover();
    if (Surface())
        Surface()->SetKeepContent(false);
    TFullScreenForm::showEvent(event);
    ShowControlPanel(true);
    Swatches()->SetItemIndex(SweepSwatch);
    FPanel->Place();
    StartSweep();
}

void TSweepViewForm::done(int result)
{
    // Stops the drawing before the base closes the window.
    DestroyRenderThread();
    TFullScreenForm::done(result);
}

// This hook brings no auto-repeat flag, so false is passed; the rule that a press must come first
// still holds.
void TSweepViewForm::KeyReleased(int key) { FInput.KeyReleased(key, false); }

void TSweepViewForm::keyPressEvent(QKeyEvent* event)
{
    TFullScreenForm::keyPressEvent(event);
    // Without this note of the press, the release that follows would be dropped.
    FInput.KeyPressed();
}

void TSweepViewForm::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    FInput.Pressed(event->button());
}

void TSweepViewForm::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    FInput.Released(event->button());
}

void TSweepViewForm::resizeEvent(QResizeEvent* event)
{
    TFullScreenForm::resizeEvent(event);
    FPanel->Place();
    // The running thread keeps the size it was built with, so a resize needs a new one. Resizes
    // before the first StartSweep find no thread and start none.
    if (RenderThread() && isVisible())
        StartSweep();
}

} // namespace lumivex
