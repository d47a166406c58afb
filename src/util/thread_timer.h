#pragma once
// A timer whose handler runs on the main thread: interval in milliseconds (default 1000),
// enabled or not at any time. Backed by a QTimer of the main thread's event loop.
#include <QObject>
#include <QTimer>

#include <functional>

namespace lumivex {

class TThreadTimer : public QObject {
public:
    explicit TThreadTimer(QObject* parent = nullptr);

    int Interval() const { return FTimer.interval(); }
    void SetInterval(int milliseconds);
    bool Enabled() const { return FTimer.isActive(); }
    void SetEnabled(bool enabled);
    // Runs once after the interval, then stops (the click and balloon timers).
    void SetSingleShot(bool singleShot) { FTimer.setSingleShot(singleShot); }

    std::function<void()> OnTimer;

private:
    QTimer FTimer;
};

} // namespace lumivex
