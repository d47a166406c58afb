#pragma once
// Notices that the desktop session ends: SIGTERM, SIGINT and SIGHUP (through a pipe into the event
// loop), Qt's session manager, and logind's PrepareForShutdown, which is held back by a delay
// inhibitor until the log is written.
#include <QObject>
#include <QDBusUnixFileDescriptor>

#include <functional>

class QSocketNotifier;

namespace lumivex {

class TEndSessionWatcher : public QObject {
    Q_OBJECT
public:
    explicit TEndSessionWatcher(QObject* parent = nullptr);
    ~TEndSessionWatcher() override;

    // Runs once, on the main thread, however the end is announced; the program then ends.
    std::function<void()> OnEndSession;
    bool Ended() const { return FEnded; }

private slots:
    void PrepareForShutdown(bool starting);

private:
    void End();
    void TakeDelayLock();

    QSocketNotifier* FSignals = nullptr;
    int FDelayLock = -1;
    bool FEnded = false;
};

} // namespace lumivex
