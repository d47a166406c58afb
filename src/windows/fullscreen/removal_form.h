#pragma once
// The removal window: covers the primary monitor (and, with pattern windows of its own, the
// others) during a removal run, which the controller
// starts and steers with messages (1036 relaxation, 1037 matrix, 1038 boundary; a run may
// switch methods), acknowledged with 1027 (method switched) and 1029 (run ended). The same
// window hosts the persistence test.
#include "util/message_window.h"
#include "windows/fullscreen/full_screen_form.h"

#include <QPoint>
#include <QTimer>

#include <memory>
#include <vector>

namespace lumivex {

class TPersistenceTestThread;
class TPatternWindow;

class TRemovalForm : public TFullScreenForm {
public:
    static constexpr int KeepOnTopMilliseconds = 100;
    static constexpr int CursorSampleMilliseconds = 1000;
    static constexpr int CursorTolerance = 10; // pixels in x or in y

    // replies: the controller's message window (1027, 1029).
    explicit TRemovalForm(TMessageWindow* replies, bool normallyBlack, QWidget* parent = nullptr);

    // Where the controller posts the start messages.
    TMessageWindow& Messages() { return FMessages; }
    void SetNormallyBlack(bool normallyBlack) { FNormallyBlack = normallyBlack; }

    // Test mode: runs the persistence test modally; true when it ended with OK (any key but Esc).
    bool RunTest(std::unique_ptr<TPersistenceTestThread> thread);

    bool RunMode() const { return FRunMode; }
    bool RunActive() const { return FRunActive; }
    // The cursor position in device pixels (tests replace it).
    std::function<QPoint()> CursorPosition;
    // The screens' layout (their union); a change of it moves the cursor without the user: the
    // server clamps it into a smaller screen. Tests replace it.
    std::function<QRect()> ScreenLayout;
    // Why a run ended, for the log.
    std::function<void(const QString&)> OnLog;
    // Called when the user ends a run (came back), while the window still covers the screen:
    // locks the session and returns once it is locked. Not set: nothing is locked.
    std::function<void()> LockOnReturn;
    // What the input library saw anywhere on the desktop (1124 keys, 1125 buttons, 1126 touches,
    // 1127 the cursor at x, y in device pixels): during a run, keys, buttons and touches end it,
    // and so does the cursor more than CursorTolerance pixels from where it was last sampled.
    void ExternalInput(unsigned message, int x, int y);

    // The monitors beside the primary one that a run covers too, each with a pattern window and
    // render thread of its own showing the run's method; asked when a run starts.
    struct TOtherMonitor {
        QRect Device; // in device pixels
        bool NormallyBlack = true;
        QString Key; // what SwitchOtherMethod names it by
    };
    std::function<std::vector<TOtherMonitor>()> OtherMonitors;
    // Told when the run's patterns start covering the other monitors, and when they stop.
    std::function<void(bool covered)> OnOthersCovered;
    // The other monitors start with the run's first method and then move on by their own
    // recovery: this switches one of them (1036..1038 as for the run).
    void SwitchOtherMethod(const QString& key, unsigned message);
    const std::vector<std::unique_ptr<TPatternWindow>>& OtherWindows() const { return FOthers; }

protected:
    void KeyReleased(int key) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    void done(int result) override;

private:
    void StartMethod(unsigned message);
    void StartThread();
    void KeepOnTop();
    void WatchCursor();
    // The cursor went from `from` to `to`: by the user, unless the screens changed meanwhile.
    bool MovedByUser(const QPoint& from, const QPoint& to);
    void EndRun(int result, const QString& why);
    void CoverOthers(int method);
    void UncoverOthers();

    TMessageWindow FMessages;
    TMessageWindow* FReplies;
    bool FNormallyBlack;
    bool FRunMode = false;
    bool FModalRun = false;
    bool FRunActive = false;
    QTimer FKeepOnTop;
    bool FSaidNoKeepOnTop = false;
    QPoint FLastCursorPos{-1, -1};
    bool FEnding = false; // a run is ending: the lock is being waited for
    qint64 FLastCursorTick = 0;
    QRect FLastLayout;
    std::vector<std::unique_ptr<TPatternWindow>> FOthers;
    std::vector<QString> FOtherKeys;
};

} // namespace lumivex
