/*
 * Reports activity at once on Resumed and then every second until Idled or Stop halts the timer;
 * while no FOnRecord is set, the reports are dropped.
 */
#include "desktop/activity_feed.h"

#include "util/messages.h"

namespace lumivex {

TActivityFeed::TActivityFeed()
{
    FWhileActive.setInterval(1000);
    QObject::connect(&FWhileActive, &QTimer::timeout, [this] { Report(); });
}

void TActivityFeed::Resumed()
{
    FActive = true;
    Report();
    FWhileActive.start();
}

void TActivityFeed::Idled()
{
    FActive = false;
    FWhileActive.stop();
}

void TActivityFeed::Stop() { Idled(); }

void TActivityFeed::Report()
{
    if (FOnRecord)
        FOnRecord(WM_INPUT_ACTIVITY, 0, 0);
}

} // namespace lumivex
