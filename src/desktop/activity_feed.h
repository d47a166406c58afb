#pragma once
// Activity records from a desktop that only says "idle" and "resumed": an activity record at the
// user's return and then one a second until the desktop says the user is idle again, so that
// the rules' idle time is right to the second.
#include "desktop/input_source.h"

#include <QTimer>

namespace lumivex {

class TActivityFeed {
public:
    TActivityFeed();
    void SetRecord(IInputSource::TRecord onRecord) { FOnRecord = std::move(onRecord); }
    void Resumed();
    void Idled();
    void Stop();
    bool Active() const { return FActive; }

private:
    void Report();

    IInputSource::TRecord FOnRecord;
    QTimer FWhileActive;
    bool FActive = false;
};

} // namespace lumivex
