#pragma once
// Notices that the computer is about to sleep: logind's PrepareForSleep, held back by a "sleep"
// delay inhibitor until the program has done what must be done first (the exposure memory is
// saved), and taken again after the computer woke.
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>

namespace lumivex {

class TSleepWatcher : public QObject {
    Q_OBJECT
public:
    // The longest the computer is held back; logind's own limit is usually 5 seconds.
    static constexpr int MaxDelayMilliseconds = 4000;

    explicit TSleepWatcher(QObject* parent = nullptr);
    ~TSleepWatcher() override;

    // Called before the computer sleeps; call `done` when it may sleep (or it goes on after
    // MaxDelayMilliseconds).
    std::function<void(std::function<void()> done)> OnSleep;
    bool Holding() const { return FDelayLock >= 0; }

private slots:
    void PrepareForSleep(bool starting);

private:
    void TakeDelayLock();
    void Release();

    int FDelayLock = -1;
    unsigned FSleeps = 0; // which sleep a late `done` belongs to
};

} // namespace lumivex
