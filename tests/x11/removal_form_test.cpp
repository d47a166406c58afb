// The removal, test and trial windows under Xvfb: modal runs steered by messages, the key and
// mouse rules, and the zero-voltage signal held exactly while it should be.
#include "patterns/render_threads.h"
#include "util/messages.h"
#include "windows/fullscreen/color_swatch_bar.h"
#include "windows/fullscreen/gl_pattern_widget.h"
#include "windows/fullscreen/method_test_form.h"
#include "windows/fullscreen/pattern_window.h"
#include "windows/fullscreen/persistence_test_run.h"
#include "windows/fullscreen/removal_form.h"
#include "windows/fullscreen/viewing_screens.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "test_wait.h"
#include "x11/split_screen.h"

#include <functional>
#include <malloc.h>
#include <vector>

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

// Steps run one after another from a timer while a window's modal loop runs: each waits for
// its condition, then acts. A script that takes too long rejects the window and fails.
class TScript {
public:
    struct TStep {
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    TScript(QDialog& window, std::vector<TStep> steps) : FWindow(window), FSteps(std::move(steps))
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Advance(); });
        FTimer.start();
        FClock.start();
    }
    bool Finished() const { return FNext == FSteps.size(); }
    std::size_t StepsDone() const { return FNext; }

private:
    void Advance()
    {
        if (FClock.elapsed() > 20000) {
            FTimer.stop();
            ADD_FAILURE() << "script stuck at step " << FNext;
            FWindow.reject();
            return;
        }
        while (FNext < FSteps.size() && FSteps[FNext].Ready()) {
            const TStep& step = FSteps[FNext++];
            if (step.Act)
                step.Act();
        }
        if (Finished())
            FTimer.stop();
    }
    QDialog& FWindow;
    std::vector<TStep> FSteps;
    std::size_t FNext = 0;
    QTimer FTimer;
    QElapsedTimer FClock;
};

// The signal as another process sees it.
bool SignalSeenFromOutside() { return QProcess::execute(LUMIVEX_TOOL, {"zvf", "test"}) == 0; }

void XDo(const QStringList& args) { QProcess::execute("xdotool", args); }

void SendKey(QWidget& window, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override { qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8()); }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }
    QTemporaryDir Runtime;
    std::vector<unsigned> Replies;
    TMessageWindow Controller{[this](TMessageEvent& m) { Replies.push_back(m.Msg); }};
};

TEST_F(Windows, ARunSwitchesMethodsWithoutClosingAndEndsOnAKey)
{
    TRemovalForm form(&Controller, true);
    TThread* first = nullptr;
    bool signalDuringRun = false;
    TScript script(form, {
        {[&] { return form.isVisible() && form.RenderThread() != nullptr; },
         [&] {
             first = form.RenderThread();
             signalDuringRun = SignalSeenFromOutside();
             form.Messages().Post(WM_REMOVAL_MATRIX);
         }},
        {[&] { return form.RenderThread() != first && !Replies.empty(); },
         [&] {
             EXPECT_TRUE(form.isVisible()) << "the switch keeps the window";
             form.activateWindow();
         }},
        {[&] { return form.isActiveWindow(); }, [&] { XDo({"key", "a"}); }},
    });
    form.Messages().Post(WM_REMOVAL_RELAX);
    ASSERT_TRUE(ProcessEventsUntil([&] { return script.Finished() && !form.isVisible(); }, 30000));
    EXPECT_TRUE(signalDuringRun);
    EXPECT_FALSE(SignalSeenFromOutside()) << "dropped when the run ended";
    QCoreApplication::sendPostedEvents(&Controller);
    EXPECT_EQ(Replies, (std::vector<unsigned>{WM_METHOD_SWITCHED, WM_RUN_ENDED}));
    EXPECT_EQ(form.RenderThread(), nullptr);
}

// Xvfb's screen split in two: the primary monitor on the left, another on the right. A run
// covers the other with a pattern window of its own, which keeps its method when the primary's
// switches and switches by itself when told; a key there ends the whole run.
TEST_F(Windows, ARunCoversTheOtherMonitorsTooAndInputThereEndsIt)
{
    const lumivex::testing::TSplitScreen split;
    TRemovalForm form(&Controller, true);
    form.OtherMonitors = [] {
        return std::vector<TRemovalForm::TOtherMonitor>{{QRect(800, 0, 800, 900), false, QStringLiteral("RIGHT 800x900")}};
    };
    std::vector<bool> covered;
    form.OnOthersCovered = [&](bool on) { covered.push_back(on); };
    TPatternWindow* other = nullptr;
    TScript script(form, {
        {[&] { return form.isVisible() && form.OtherWindows().size() == 1 && form.OtherWindows()[0]->FramesPresented() > 2; },
         [&] {
             other = form.OtherWindows()[0].get();
             EXPECT_EQ(form.geometry(), QRect(0, 0, 800, 900)) << "the run window on the primary monitor";
             EXPECT_EQ(other->geometry(), QRect(800, 0, 800, 900));
             EXPECT_EQ(other->PatternSize(), QSize(800, 900)) << "its thread is sized to its monitor";
             EXPECT_EQ(other->Method(), TRemovalMethod::OvervoltageRelaxation);
             form.Messages().Post(WM_REMOVAL_BOUNDARY);
         }},
        {[&] { return !Replies.empty(); },
         [&] {
             EXPECT_EQ(other->Method(), TRemovalMethod::OvervoltageRelaxation) << "the primary's switch is its own";
             form.SwitchOtherMethod("RIGHT 800x900", WM_REMOVAL_MATRIX);
             EXPECT_EQ(other->Method(), TRemovalMethod::MatrixNormalization);
         }},
        {[&] { return other->Thread() != nullptr && other->FramesPresented() > 0; },
         [&] { QTest::keyClick(other, Qt::Key_A); }},
    });
    form.Messages().Post(WM_REMOVAL_RELAX);
    ASSERT_TRUE(ProcessEventsUntil([&] { return script.Finished() && !form.isVisible(); }, 30000));
    EXPECT_TRUE(form.OtherWindows().empty()) << "the other monitor's window closes with the run";
    EXPECT_EQ(covered, (std::vector<bool>{true, false}));
    QCoreApplication::sendPostedEvents(&Controller);
    EXPECT_EQ(Replies, (std::vector<unsigned>{WM_METHOD_SWITCHED, WM_RUN_ENDED}));
}

// A window opened for another monitor covers that one, and only while it is chosen.
TEST_F(Windows, AChosenMonitorIsCoveredInsteadOfThePrimary)
{
    const lumivex::testing::TSplitScreen split;
    const std::vector<TMonitorInfo> monitors = CoverableMonitors();
    QStringList names;
    for (const TMonitorInfo& monitor : monitors)
        names << monitor.Name;
    EXPECT_EQ(names, QStringList({"LEFT", "RIGHT"})) << "the primary first";
    EXPECT_EQ(PrimaryMonitorDeviceRect(), QRect(0, 0, 800, 900));
    {
        const TCoveredMonitorScope right(QRect(800, 0, 800, 900));
        EXPECT_EQ(PrimaryMonitorDeviceRect(), QRect(800, 0, 800, 900));
        TGrayScreenForm grey;
        QTimer::singleShot(0, &grey, [&] {
            ProcessEventsUntil([&] { return grey.isVisible(); });
            EXPECT_EQ(grey.geometry(), QRect(800, 0, 800, 900));
            grey.reject();
        });
        grey.exec();
    }
    EXPECT_EQ(PrimaryMonitorDeviceRect(), QRect(0, 0, 800, 900)) << "the primary again once the scope ends";
}

TEST_F(Windows, ARunEndsOnAClickButNotOnAReleaseAlone)
{
    TRemovalForm form(&Controller, false);
    TScript script(form, {
        {[&] { return form.isVisible(); },
         [&] {
             SendKey(form, QEvent::KeyRelease, Qt::Key_A); // its press went elsewhere
         }},
        {[] { return true; },
         [&] {
             EXPECT_TRUE(form.isVisible()) << "a release without its press does not count";
             XDo({"mousemove", "400", "300", "click", "1"});
         }},
    });
    form.Messages().Post(WM_REMOVAL_BOUNDARY);
    ASSERT_TRUE(ProcessEventsUntil([&] { return script.Finished() && !form.isVisible(); }, 30000));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The cursor is sampled at most once a second; more than 10 pixels in x or y ends the run.
TEST_F(Windows, TenPixelsOfCursorMovementKeepTheRunElevenEndIt)
{
    TRemovalForm form(&Controller, true);
    qint64 now = 0;
    QPoint cursor(100, 100);
    int samples = 0;
    form.Milliseconds = [&] { return now; };
    form.CursorPosition = [&] {
        ++samples;
        return cursor;
    };
    TScript script(form, {
        {[&] { return form.isVisible() && samples >= 1; }, [&] { cursor = QPoint(110, 90); }},
        {[] { return true; }, [&] { now = 500; }},
        {[&] { return samples == 1; }, [&] { now = 1000; }}, // no sample within the second
        {[&] { return samples == 2; },
         [&] {
             EXPECT_TRUE(form.isVisible()) << "10 pixels keep the run";
             cursor = QPoint(110, 101);
             now = 2000;
         }},
    });
    form.Messages().Post(WM_REMOVAL_RELAX);
    ASSERT_TRUE(ProcessEventsUntil([&] { return script.Finished() && !form.isVisible(); }, 30000));
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// A new resolution (or a monitor that goes) makes the server move the cursor: that is not the user
// coming back. A move of the user's own after it still ends the run.
TEST_F(Windows, ACursorMovedByAScreenChangeIsNotInput)
{
    TRemovalForm form(&Controller, true);
    qint64 now = 0;
    QPoint cursor(1800, 1000);
    QRect layout(0, 0, 1920, 1080);
    int samples = 0;
    form.Milliseconds = [&] { return now; };
    form.ScreenLayout = [&] { return layout; };
    form.CursorPosition = [&] {
        ++samples;
        return cursor;
    };
    TScript script(form, {
        {[&] { return form.isVisible() && samples >= 1; },
         [&] {
             layout = QRect(0, 0, 1280, 720); // xrandr --mode 1280x720: the cursor is clamped
             cursor = QPoint(1279, 719);
             now = 1000;
         }},
        {[&] { return samples == 2; },
         [&] {
             EXPECT_TRUE(form.isVisible()) << "the server's move keeps the run";
             cursor = QPoint(1000, 500);
             now = 2000;
         }},
    });
    form.Messages().Post(WM_REMOVAL_RELAX);
    ASSERT_TRUE(ProcessEventsUntil([&] { return script.Finished() && !form.isVisible(); }, 30000));
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(form.result(), QDialog::Rejected) << "the user's move ends it";
}

TEST_F(Windows, WithoutOpenGlStartMessagesDoNothing)
{
    TRemovalForm form(&Controller, true);
    form.SetHasCanvas(false);
    form.Messages().Post(WM_REMOVAL_RELAX);
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.RenderThread(), nullptr);
}

class TCountingDetector : public IDetectorControl {
public:
    void Pause() override { ++Pauses; }
    void Resume() override { ++Resumes; }
    int Pauses = 0, Resumes = 0;
};

// Esc or a left click ends the test with Cancel (it closes like the other full-screen screens), any
// other key with OK, and only OK leads to the persistence view; a right click changes nothing. The
// detector is paused throughout and resumed after.
TEST_F(Windows, ThePersistenceTestEndsWithEscAClickOrAnotherKey)
{
    TRemovalForm form(&Controller, true);
    const struct {
        const char* Name;
        int Key; // 0: a left click
        bool Ok;
    } cases[] = {{"Esc", Qt::Key_Escape, false}, {"Return", Qt::Key_Return, true}, {"a left click", 0, false}};
    for (const auto& c : cases) {
        TCountingDetector detector;
        int views = 0;
        TScript script(form, {
            {[&] { return form.isVisible() && form.RenderThread(); },
             [&] {
                 EXPECT_FALSE(SignalSeenFromOutside()) << "a test is no removal run";
                 QTest::mouseClick(&form, Qt::RightButton);
             }},
            {[] { return true; },
             [&] {
                 EXPECT_TRUE(form.isVisible()) << "a right click does not end a test";
                 if (c.Key == 0) {
                     QTest::mouseClick(&form, Qt::LeftButton);
                 } else {
                     SendKey(form, QEvent::KeyPress, c.Key);
                     SendKey(form, QEvent::KeyRelease, c.Key);
                 }
             }},
        });
        TPersistenceTestRequest request;
        request.Minutes = 20;
        request.Detector = &detector;
        request.ShowPersistenceView = [&] { ++views; };
        const bool ok = RunPersistenceTest(form, std::move(request));
        EXPECT_TRUE(script.Finished()) << c.Name;
        EXPECT_EQ(ok, c.Ok) << c.Name;
        EXPECT_EQ(views, c.Ok ? 1 : 0) << c.Name;
        EXPECT_EQ(detector.Pauses, 1);
        EXPECT_EQ(detector.Resumes, 1);
        EXPECT_TRUE(Replies.empty()) << "a test posts no run messages";
    }
}

TEST_F(Windows, TheTrialPanelDecidesSignalDetectorAndCursor)
{
    TCountingDetector detector;
    TMethodTestForm form(&detector);
    qint64 now = 0;
    form.Milliseconds = [&] { return now; };
    auto rightClick = [&](qint64 held) {
        QTest::mousePress(&form, Qt::RightButton);
        now += held;
        QTest::mouseRelease(&form, Qt::RightButton);
    };
    TScript script(form, {
        {[&] { return form.isVisible(); },
         [&] {
             EXPECT_EQ(form.CaptionText(), "Matrix Normalization test");
             EXPECT_TRUE(form.ControlPanelVisible());
             EXPECT_FALSE(ZeroVoltageSignalPresent()) << "not while the panel covers the pattern";
             EXPECT_EQ(detector.Pauses, 1);
             SendKey(form, QEvent::KeyPress, Qt::Key_Space);
             SendKey(form, QEvent::KeyRelease, Qt::Key_Space);
             EXPECT_FALSE(form.ControlPanelVisible());
             EXPECT_TRUE(ZeroVoltageSignalPresent());
             EXPECT_EQ(detector.Resumes, 1);
             EXPECT_EQ(form.cursor().shape(), Qt::BlankCursor);
             rightClick(49);
             EXPECT_FALSE(form.ControlPanelVisible()) << "a click under 50 ms does nothing";
             rightClick(50);
             EXPECT_TRUE(form.ControlPanelVisible());
             EXPECT_FALSE(ZeroVoltageSignalPresent());
             EXPECT_NE(form.cursor().shape(), Qt::BlankCursor);
             // Clicks on the panel's caption, hint and empty ends stay there.
             for (QLabel* label : form.findChildren<QLabel*>()) {
                 QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
                 now += 80;
                 QTest::mouseRelease(label, Qt::LeftButton, {}, label->rect().center());
             }
             QWidget* panel = form.findChildren<QLabel*>().front()->parentWidget();
             QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(1, 1));
             now += 80;
             QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(1, 1));
             EXPECT_TRUE(form.isVisible());
             QTest::mousePress(&form, Qt::LeftButton);
             now += 80;
             QTest::mouseRelease(&form, Qt::LeftButton);
         }},
    });
    form.Run(TRemovalMethod::MatrixNormalization, true, nullptr);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(ZeroVoltageSignalPresent());
    EXPECT_EQ(detector.Pauses, 2);
    EXPECT_EQ(detector.Resumes, 2) << "resumed when the trial closed";
}

TEST_F(Windows, WithoutOpenGlATrialIsRefusedWithAMessage)
{
    TMethodTestForm form(nullptr);
    form.SetHasCanvas(false);
    QString shown;
    form.Run(TRemovalMethod::OvervoltageRelaxation, true, [&](const QString& text) { shown = text; });
    EXPECT_EQ(shown, "Your operating system does not support OpenGL.");
    EXPECT_FALSE(form.isVisible());
}

} // namespace

// The sweep view: another grey changes the background at the next frame without restarting
// the band; a new size restarts it; Esc ends it and its thread.
// A closed window keeps nothing of what it showed: its OpenGL surface (context, framebuffers,
// tile textures) and native window go, so opening it again and again costs no more memory.
TEST_F(Windows, AClosedTrialWindowGivesItsMemoryBack)
{
#ifdef LUMIVEX_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers keep their own heap";
#endif
    TMethodTestForm form(nullptr);
    auto openAndClose = [&] {
        QTimer::singleShot(300, [&] { form.done(QDialog::Accepted); });
        form.Run(TRemovalMethod::OvervoltageRelaxation, true, {});
        QCoreApplication::processEvents();
    };
    openAndClose();
    EXPECT_EQ(std::as_const(form).Surface(), nullptr) << "the surface goes with the window";
    EXPECT_FALSE(form.testAttribute(Qt::WA_WState_Created)) << "so does the native window";
    const double inUse = double(mallinfo2().uordblks) / 1048576.0;
    for (int i = 0; i < 5; ++i)
        openAndClose();
    const double after = double(mallinfo2().uordblks) / 1048576.0;
    // One full HD frame is 8 MB: a window that kept its frames or textures would show here.
    EXPECT_LT(after - inUse, 2.0) << inUse << " MB in use after the first window, " << after << " after five more";
}

TEST(SweepView, GreyChangesLiveAndAResizeRestarts)
{
    TSweepViewForm view;
    ASSERT_TRUE(view.HasCanvas());
    EXPECT_EQ(view.Surface()->format().swapInterval(), 0) << "the band is not held to the vertical blank";
    auto background = [&] {
        const QImage shown = view.Surface()->grabFramebuffer();
        return shown.isNull() ? QColor() : shown.pixelColor(2, shown.height() - 2);
    };
    TScript script(view, {
        {[&] { return view.isVisible() && background() == QColor(0x33, 0x33, 0x33); }, [&] {
             EXPECT_EQ(view.SweepStarts(), 1);
             view.Swatches()->SetItemIndex(4);
         }},
        {[&] { return background() == QColor(0x66, 0x66, 0x66); }, [&] {
             EXPECT_EQ(view.SweepStarts(), 1) << "the band keeps running";
             view.resize(view.width() / 2, view.height() / 2);
         }},
        {[&] { return view.SweepStarts() == 2; }, [&] {
             SendKey(view, QEvent::KeyPress, Qt::Key_Escape);
             SendKey(view, QEvent::KeyRelease, Qt::Key_Escape);
         }},
    });
    view.exec();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(view.RenderThread(), nullptr);
}

// Shown again after Esc, the view makes its OpenGL surface anew: its control panel must still be
// on top of it, every time.
TEST(SweepView, TheControlPanelIsOnTopAtEveryShowing)
{
    TSweepViewForm view;
    ASSERT_TRUE(view.HasCanvas());
    for (int showing = 1; showing <= 2; ++showing) {
        TScript script(view, {
            {[&] { return view.isVisible() && view.Surface() && view.ControlPanelVisible(); }, [&] {
                 const QObjectList children = view.children();
                 EXPECT_GT(children.indexOf(const_cast<QWidget*>(view.ControlPanel())), children.indexOf(view.Surface()))
                     << "showing " << showing << ": the panel is above the surface";
                 SendKey(view, QEvent::KeyPress, Qt::Key_Escape);
                 SendKey(view, QEvent::KeyRelease, Qt::Key_Escape);
             }},
        });
        view.exec();
        EXPECT_TRUE(script.Finished()) << "showing " << showing;
    }
}
