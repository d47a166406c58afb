/*
 * Covers the primary monitor with a pattern until the user comes back. A start message reaches
 * StartMethod, which swaps the render thread and, if the window is hidden, opens it modally;
 * showEvent then starts the thread and the timer. The timer keeps the windows in front and samples
 * the cursor. Keys, clicks and cursor moves go through EndRun to done, which stops the thread and
 * uncovers the other monitors. RunTest uses the same window with the run flags off.
 */
#include "windows/fullscreen/removal_form.h"

#include "patterns/persistence_test.h"
#include "patterns/render_threads.h"
#include "util/messages.h"
#include "windows/fullscreen/gl_pattern_widget.h"
#include "windows/fullscreen/pattern_window.h"

#include <QCursor>
#include <QKeySequence>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace lumivex {

namespace {

// Any message but the first two gives the boundary method, so unknown ones must be filtered out
// earlier, as the handler in the constructor does.
TRemovalMethod MethodOfMessage(unsigned message)
{
    return message == WM_REMOVAL_RELAX    ? TRemovalMethod::OvervoltageRelaxation
           : message == WM_REMOVAL_MATRIX ? TRemovalMethod::MatrixNormalization
                                          : TRemovalMethod::BoundaryNormalization;
}

// Scales Qt's logical position by the primary screen's ratio: at 1.5, logical (100, 200) becomes
// (150, 300).
QPoint DeviceCursorPosition()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint logical = QCursor::pos();
    return QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
}

} // namespace

TRemovalForm::TRemovalForm(TMessageWindow* replies, bool normallyBlack, QWidget* parent)
    : TFullScreenForm(parent), FReplies(replies), FNormallyBlack(normallyBlack), FKeepOnTop(this)
{
    setWindowTitle(QStringLiteral("Lumivex"));
    CursorPosition = DeviceCursorPosition;
    // Each screen is scaled by its own ratio before joining the union: 1280 x 720 at ratio 1.5
    // counts as 1920 x 1080.
    ScreenLayout = [] {
        QRect layout;
        for (const QScreen* screen : QGuiApplication::screens())
            layout |= QRect(screen->geometry().topLeft() * screen->devicePixelRatio(),
                            screen->geometry().size() * screen->devicePixelRatio());
        return layout;
    };
    FMessages.SetHandler([this](TMessageEvent& m) {
        if (m.Msg == WM_REMOVAL_RELAX || m.Msg == WM_REMOVAL_MATRIX || m.Msg == WM_REMOVAL_BOUNDARY)
            StartMethod(m.Msg);
    });
    FKeepOnTop.setInterval(KeepOnTopMilliseconds);
    connect(&FKeepOnTop, &QTimer::timeout, this, [this] {
        KeepOnTop();
        if (FRunMode)
            WatchCursor();
    });
}

void TRemovalForm::StartMethod(unsigned message)
{
    if (!HasCanvas())
        return;
    // The old thread must be gone before the surface it draws on is set up for the next one.
    DestroyRenderThread();
    const QSize size = Cover();
    const TRemovalMethod method = MethodOfMessage(message);
    Surface()->SetKeepContent(false);
    SetRenderThread(MakeMethodThread(method, Surface(), size.width(), size.height(), FNormallyBlack, 0));
    FRunMode = true;
    CoverOthers(int(method));
    // A visible window gets no new showEvent, so the thread is started here; a hidden one starts
    // it from showEvent, inside exec.
    if (isVisible()) {
        StartThread();
    } else {
        // Must be set before exec, because showEvent copies it into FRunActive.
        FModalRun = true;
        exec(); // returns when the run window closes
    }
}

// At the run's start; later switches of the primary leave the others to their own schedules.
void TRemovalForm::CoverOthers(int method)
{
    if (!FOthers.empty() || !OtherMonitors)
        return;
    for (const TOtherMonitor& monitor : OtherMonitors()) {
        auto window = std::make_unique<TPatternWindow>(TRemovalMethod(method), monitor.NormallyBlack, qRgb(0, 0, 0), false);
        // A child window of the run's: the run's modality leaves its input alone.
        window->setParent(this, window->windowFlags());
        window->setWindowTitle(windowTitle());
        window->SetMonitor(monitor.Device);
        window->OnInput = [this](const QString& what) {
            EndRun(QDialog::Accepted, QStringLiteral("The removal run was ended by %1 on another monitor.").arg(what));
        };
        window->ShowPattern();
        // The same index in FOthers and FOtherKeys means the same monitor, so the two are filled
        // and cleared together.
        FOthers.push_back(std::move(window));
        FOtherKeys.push_back(monitor.Key);
    }
    if (!FOthers.empty() && OnOthersCovered)
        OnOthersCovered(true);
}

void TRemovalForm::SwitchOtherMethod(const QString& key, unsigned message)
{
    for (std::size_t i = 0; i < FOthers.size(); ++i)
        if (FOtherKeys[i] == key) {
            FOthers[i]->SetMethod(MethodOfMessage(message));
            FOthers[i]->ShowPattern(); // a new thread of the method
        }
}

// Does nothing when no window is there, so closing a test, or calling done twice, does not report
// an uncovering.
void TRemovalForm::UncoverOthers()
{
    if (FOthers.empty())
        return;
    for (const auto& window : FOthers) {
        window->StopPattern();
        window->hide();
    }
    FOthers.clear();
    FOtherKeys.clear();
    if (OnOthersCovered)
        OnOthersCovered(false);
}

void TRemovalForm::StartThread()
{
    // FRunActive is still false when showEvent first calls this, so the run's start is not
    // acknowledged as a switch; a later change of method is.
    if (FRunActive && FReplies)
        FReplies->Post(WM_METHOD_SWITCHED);
    StartRenderThread();
}

// Blocks until the window closes. With FRunMode off the timer does not watch the cursor; with
// FModalRun off showEvent leaves FRunActive false, so closing neither locks the session nor posts
// WM_RUN_ENDED.
bool TRemovalForm::RunTest(std::unique_ptr<TPersistenceTestThread> thread)
{
    FRunMode = false;
    FModalRun = false;
    DestroyRenderThread();
    const QSize size = Cover();
    Surface()->SetKeepContent(true, size);
    SetRenderThread(std::move(thread));
    return exec() == QDialog::Accepted;
}

void TRemovalForm::showEvent(QShowEvent* event)
{
    TFullScreenForm::showEvent(event);
    setCursor(Qt::BlankCursor);
    StartThread();
    // (-1, -1) means no sample yet: the first one is stored without a comparison, so a move made
    // before the window came up does not end the run.
    FLastCursorPos = QPoint(-1, -1);
    FLastLayout = ScreenLayout ? ScreenLayout() : QRect();
    FKeepOnTop.start();
    FRunActive = FModalRun;
    if (FRunActive)
        RaiseSignal();
}

void TRemovalForm::done(int result)
{
    DropSignal();
    // The timer has to stop before the window hides, since KeepOnTop would show it again on the
    // next tick.
    FKeepOnTop.stop();
    DestroyRenderThread();
    UncoverOthers();
    // The flags are cleared before the reply goes out, so a second call of done posts no second
    // WM_RUN_ENDED.
    if (FRunActive) {
        FRunActive = false;
        FModalRun = false;
        if (FReplies)
            FReplies->Post(WM_RUN_ENDED);
    }
    TFullScreenForm::done(result);
}

// Ends runs and tests alike. When FRunActive is false, as in a test, it skips the log and the lock
// and just closes with the result.
void TRemovalForm::EndRun(int result, const QString& why)
{
    if (FEnding)
        return; // input goes on arriving while the lock is waited for
    FEnding = true;
    if (FRunActive && OnLog)
        OnLog(why);
    // The user came back: the session locks before the desktop shows again.
    if (FRunActive && LockOnReturn)
        LockOnReturn();
    done(result);
    FEnding = false;
}

// Cursor positions are compared with the last sample but not stored here, so small moves reported
// one after another still add up until WatchCursor samples again.
void TRemovalForm::ExternalInput(unsigned message, int x, int y)
{
    if (!FRunActive || !isVisible())
        return;
    if (message == WM_INPUT_KEYBOARD || message == WM_INPUT_MOUSE || message == WM_INPUT_ACTIVITY) {
        EndRun(QDialog::Accepted, QStringLiteral("The removal run was ended by input on the desktop."));
    } else if (message == WM_INPUT_MOUSEPOS && FLastCursorPos != QPoint(-1, -1) && MovedByUser(FLastCursorPos, QPoint(x, y))) {
        EndRun(QDialog::Rejected, QStringLiteral("The removal run was ended by a mouse movement."));
    }
}

// The result matters to RunTest, which returns true for Accepted only; StartMethod ignores what
// exec returns.
void TRemovalForm::KeyReleased(int key)
{
    EndRun(key == Qt::Key_Escape ? QDialog::Rejected : QDialog::Accepted,
           QStringLiteral("The removal run was ended by a key (%1).").arg(QKeySequence(key).toString()));
}

void TRemovalForm::mousePressEvent(QMouseEvent* event)
{
    // In a run any button ends it; in a test buttons other than the left are taken and have no
    // effect.
    event->accept();
    if (FRunMode)
        EndRun(QDialog::Accepted, QStringLiteral("The removal run was ended by a mouse click."));
    else if (event->button() == Qt::LeftButton) // the persistence test closes like the other screens
        EndRun(QDialog::Rejected, QStringLiteral("The persistence test was closed by a mouse click."));
}

void TRemovalForm::KeepOnTop()
{
    if (NativeWaylandWindows()) {
        // Wayland has no "above others" for clients: the compositor keeps the full-screen window
        // in front while it has the focus, and any input on it ends the run.
        if (!FSaidNoKeepOnTop && OnLog)
            OnLog(QStringLiteral("Wayland cannot keep a window on top; the run window relies on being full screen."));
        FSaidNoKeepOnTop = true;
        return;
    }
    // The window is above others and full screen through its hints; a window that took the
    // front or the focus meanwhile is put behind it again.
    if (!isVisible())
        show();
    // The others are raised first so that the run window is the last to come to the front.
    for (const auto& window : FOthers)
        window->raise();
    raise();
    if (!isActiveWindow())
        activateWindow();
}

// Called every 100 ms, but after the first sample it waits until 1000 ms have passed since the
// last. Distance is measured from sample to sample, so a slow drift of up to 10 pixels per sample
// does not end the run.
void TRemovalForm::WatchCursor()
{
    const qint64 now = Milliseconds();
    if (FLastCursorPos != QPoint(-1, -1) && now - FLastCursorTick < CursorSampleMilliseconds)
        return;
    const QPoint position = CursorPosition();
    if (FLastCursorPos != QPoint(-1, -1) && MovedByUser(FLastCursorPos, position)) {
        EndRun(QDialog::Rejected, QStringLiteral("The removal run was ended by a mouse movement."));
        return;
    }
    FLastCursorPos = position;
    FLastCursorTick = now;
}

// The tolerance holds for each axis and includes its limit: a move by (10, 10) is ignored, one by
// (11, 0) counts. FLastLayout is renewed on every call, even for a small move, so a layout change
// excuses only the comparison that first sees it.
bool TRemovalForm::MovedByUser(const QPoint& from, const QPoint& to)
{
    const QRect layout = ScreenLayout ? ScreenLayout() : QRect();
    const bool layoutChanged = !FLastLayout.isNull() && layout != FLastLayout;
    FLastLayout = layout;
    if (std::abs(to.x() - from.x()) <= CursorTolerance && std::abs(to.y() - from.y()) <= CursorTolerance)
        return false;
    if (layoutChanged) {
        // A new resolution or a monitor that went: the server put the cursor somewhere else.
        if (OnLog)
            OnLog(QStringLiteral("The screens changed during the run: the cursor's move is not the user's"));
        // ExternalInput stores no position itself, so without this its next report would be
        // measured from the place before the change.
        FLastCursorPos = to;
        return false;
    }
    return true;
}

} // namespace lumivex
