/*
 * Runs one removal method full screen as a modal dialog with a control panel on top. Run prepares
 * the render thread and enters exec; the show event then brings up the panel and starts the
 * thread, and done ends it. The panel's visibility drives the detector, the signal and the cursor,
 * and both keys and clicks end in toggling the panel or closing.
 */
#include "windows/fullscreen/method_test_form.h"

#include "patterns/render_threads.h"
#include "windows/fullscreen/gl_pattern_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace lumivex {

namespace {

const char* const NoOpenGl = "Your operating system does not support OpenGL.";

} // namespace

TMethodTestForm::TMethodTestForm(IDetectorControl* detector, QWidget* parent)
    : TFullScreenForm(parent), FDetector(detector), FPanel(new TScreenPanel(this)), FCaption(new QLabel(FPanel))
{
    setWindowTitle(QStringLiteral("Lumivex"));
    // The panel keeps its own plain look over any pattern, whatever the application's style.
    FPanel->setAutoFillBackground(true);
    FPanel->setStyleSheet(QStringLiteral("QWidget { background: rgba(20, 20, 20, 230); color: #f0f0f0; }"));
    auto* layout = new QVBoxLayout(FPanel);
    QFont captionFont = FCaption->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.6);
    captionFont.setBold(true);
    FCaption->setFont(captionFont);
    FCaption->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("Space or right click: hide this panel and let the pattern work  ·  "
                                           "Esc or left click: close"),
                            FPanel);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    layout->addWidget(FCaption);
    layout->addWidget(hint);
    FPanel->raise();
    // The mouse handlers feed FClicks, which reaches the form through these callbacks. They
    // capture this, and FClicks is a member, so it does not outlive the form.
    FClicks.Milliseconds = [this] { return Milliseconds(); };
    FClicks.Close = [this] { done(QDialog::Rejected); };
    FClicks.TogglePanel = [this] { ShowControlPanel(!ControlPanelVisible()); };
}

QString TMethodTestForm::Caption(TRemovalMethod method)
{
    // SweepBand has no caption and gives a null string. With no default label, the compiler can
    // warn when a new method is left out.
    switch (method) {
    case TRemovalMethod::OvervoltageRelaxation: return QStringLiteral("Overvoltage Relaxation test");
    case TRemovalMethod::MatrixNormalization: return QStringLiteral("Matrix Normalization test");
    case TRemovalMethod::BoundaryNormalization: return QStringLiteral("Boundary Normalization test");
    case TRemovalMethod::SweepBand: break;
    }
    return QString();
}

QString TMethodTestForm::CaptionText() const { return FCaption->text(); }

void TMethodTestForm::Run(TRemovalMethod method, bool normallyBlack,
                          const std::function<void(const QString&)>& showError)
{
    if (!HasCanvas()) {
        if (showError)
            showError(QString::fromLatin1(NoOpenGl));
        return;
    }
    FCaption->setText(Caption(method));
    // The previous thread goes before the surface is resized and reset for the new one.
    DestroyRenderThread();
    const QSize size = Cover();
    Surface()->SetKeepContent(false);
    // The last argument is the background, which only the sweep band uses. The thread is not
    // started here but in showEvent, once exec shows the form.
    SetRenderThread(MakeMethodThread(method, Surface(), size.width(), size.height(), normallyBlack, 0));
    exec();
    // Closing with the panel visible leaves the detector paused by ShowControlPanel.
    if (FDetector)
        FDetector->Resume(); // whatever the outcome
}

// Also false while the form itself is hidden, since isVisible needs visible parents.
bool TMethodTestForm::ControlPanelVisible() const { return FPanel->isVisible(); }

void TMethodTestForm::ShowControlPanel(bool visible)
{
    FPanel->setVisible(visible);
    // The order is mirrored: the detector pauses before the signal drops, and resumes only after
    // the signal is raised.
    if (visible) {
        if (FDetector)
            FDetector->Pause();
        DropSignal();
        unsetCursor();
    } else {
        RaiseSignal();
        if (FDetector)
            FDetector->Resume();
        setCursor(Qt::BlankCursor);
    }
}

void TMethodTestForm::showEvent(QShowEvent* event)
{
    TFullScreenForm::showEvent(event);
    FPanel->Place();
    // Each showing begins with the panel up, whatever state the last one ended in.
    ShowControlPanel(true);
    StartRenderThread();
}

// Escape, the click callback and QDialog's own reject come through here, so the thread and the
// signal end before exec returns.
void TMethodTestForm::done(int result)
{
    DestroyRenderThread();
    DropSignal();
    TFullScreenForm::done(result);
}

void TMethodTestForm::KeyReleased(int key)
{
    if (key == Qt::Key_Escape)
        done(QDialog::Rejected);
    else if (key == Qt::Key_Space)
        ShowControlPanel(!ControlPanelVisible());
}

void TMethodTestForm::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    FClicks.Pressed(event->button());
}

void TMethodTestForm::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    FClicks.Released(event->button());
}

void TMethodTestForm::resizeEvent(QResizeEvent* event)
{
    TFullScreenForm::resizeEvent(event);
    FPanel->Place();
}

} // namespace lumivex
