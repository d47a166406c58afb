#pragma once
// The removal window: covers the primary monitor during a removal run, which the controller
// starts and steers with messages (1036 relaxation, 1037 matrix, 1038 boundary; a run may
// switch methods), acknowledged with 1027 (method switched) and 1029 (run ended). The same
// window hosts the persistence test.
#include "removal/full_screen_form.h"
#include "util/message_window.h"

#include <QPoint>
#include <QTimer>

namespace lumivex {

class TPersistenceTestThread;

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
    // Why a run ended, for the log.
    std::function<void(const QString&)> OnLog;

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
    void EndRun(int result, const QString& why);

    TMessageWindow FMessages;
    TMessageWindow* FReplies;
    bool FNormallyBlack;
    bool FRunMode = false;
    bool FModalRun = false;
    bool FRunActive = false;
    QTimer FKeepOnTop;
    QPoint FLastCursorPos{-1, -1};
    qint64 FLastCursorTick = 0;
};

} // namespace lumivex
