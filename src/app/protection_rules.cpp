/*
 * Turns detector ticks, user input and exposure maps into calls on IProtectionActions.
 * ActivityTick weighs idle and static time and starts an automatic run; RecoveryTick then moves
 * that run through its methods or ends it in a shutdown, and RunEnded clears the times for the
 * next round. QuietTicks and QuietTicksPassed let the caller skip still ticks without changing the
 * outcome. ExposureMap keeps the estimate and paces its warnings. A trial on screen mutes the
 * ticks and maps.
 */
#include "app/protection_rules.h"

#include "settings/app_settings.h"
#include "util/messages.h"
#include "util/rounding.h"

#include <algorithm>
#include <cstdlib>

namespace lumivex {

TProtectionRules::TProtectionRules(const TAppSettings& settings, IProtectionActions& actions, TMillisecondClock clock)
    : FSettings(settings), FActions(actions), FClock(clock), FIdleTime(clock), FStaticTime(clock),
      FMapRequestCountdown(clock), FNotifyCountdown(clock), FMethods(settings, clock)
{
}

int TProtectionRules::TickPercent(double percent)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A detector value of 104 is
    // held at 100.
    return std::clamp(int(RoundHalfEven(percent)), 0, 100);
}

QString TProtectionRules::TrayHint(int persistencePercent)
{
    if (persistencePercent <= 0)
        return QStringLiteral("You have no image persistence on the screen.");
    return QStringLiteral("You have %1% of image persistence on the screen.").arg(persistencePercent);
}

QString TProtectionRules::ResolutionPauseReason(QSize screen, QSize working)
{
    // An invalid or empty working size means none is set, so there is nothing to disagree with.
    if (!working.isValid() || working.isEmpty() || screen == working)
        return {};
    return QStringLiteral("The screen is %1x%2; the working resolution is %3x%4.")
        .arg(screen.width())
        .arg(screen.height())
        .arg(working.width())
        .arg(working.height());
}

void TProtectionRules::DetectorStarted()
{
    FExposureMinutes = 0;
    FPersistencePercent = 0;
    FIdleTime.Reset(0);
    FStaticTime.Reset(0);
    FMapRequestCountdown.Reset(MapRequestSeconds);
    // No wait is carried over from before, so the first map over the limit is not kept silent by
    // an old repeat interval.
    FNotifyCountdown.Reset(0);
    FShutdownPending = false;
    FAutoRun = false;
}

void TProtectionRules::ActivityTick(int percent)
{
    if (FTrialShown)
        return;
    FActions.AddChartValue(percent);
    FMapRequestCountdown.Refresh();
    if (FMapRequestCountdown.Remaining() == 0) {
        FMapRequestCountdown.Reset(MapRequestSeconds);
        FActions.RequestExposureMap();
    }
    FNotifyCountdown.Refresh();
    FIdleTime.Refresh();
    // With a sensitivity of 90 a tick of 11 is busy and one of 10 still counts as static.
    if (percent > 100 - FSettings.DetectorSensitivity()) {
        // A busy tick: static time stands still, and enough of them start it again.
        FStaticTime.Anchor();
        // The sixth busy tick restarts the static time. Still ticks pay busy ones back one for
        // one, so after four busy and two still ticks another four busy ones are needed.
        if (++FBusyTicks > BusyTicksToRestart) {
            FStaticTime.Start();
            FBusyTicks = 0;
        }
    } else {
        FStaticTime.Refresh();
        if (FBusyTicks > 0)
            --FBusyTicks;
    }
    // The shorter of the two counts: ten minutes without input but four of a static picture make
    // four minutes away.
    const qint64 away = std::min(FIdleTime.Elapsed(), FStaticTime.Elapsed());
    const bool due = (FShutdownPending && FIdleTime.Elapsed() >= ShutdownWaitSeconds) ||
                     away >= qint64(FSettings.IdleMinutes()) * 60;
    if (due) {
        FActions.HideBalloons();
        // Both times restart before the run is requested, or the next tick would find it due again
        // and request another.
        FIdleTime.Reset(0);
        FStaticTime.Reset(0);
        FBusyTicks = 0;
        FActions.StartAutoRemoval();
    }
}

int TProtectionRules::QuietTicks() const
{
    // The last condition is ActivityTick's busy test for a tick of 0: where even that is busy, no
    // tick may be skipped.
    if (FTrialShown || FAutoRun || 0 > 100 - FSettings.DetectorSensitivity())
        return 0;
    // A countdown that was reset starts at the next tick: that one is reported on time.
    for (const TCountdown* countdown : {&FMapRequestCountdown, &FIdleTime, &FStaticTime})
        if (countdown->State() == TCountdown::csReset)
            return 0;
    // A tick comes `n` seconds from now; the one that makes a countdown due must be reported.
    qint64 quiet = MaxQuietTicks;
    // One less than the time left: with 20 seconds to go, 19 ticks may pass quietly and the
    // twentieth is reported.
    const auto before = [&quiet](qint64 secondsLeft) { quiet = std::min(quiet, secondsLeft - 1); };
    if (FMapRequestCountdown.Remaining() >= 0)
        before(FMapRequestCountdown.Remaining());
    // Mirrors the test for a due run in ActivityTick; the two have to change together.
    before(qint64(FSettings.IdleMinutes()) * 60 - std::min(FIdleTime.Elapsed(), FStaticTime.Elapsed()));
    if (FShutdownPending)
        before(ShutdownWaitSeconds - FIdleTime.Elapsed());
    return int(std::max<qint64>(quiet, 0));
}

void TProtectionRules::QuietTicksPassed(int count, qint64 lastAgoMs)
{
    // Nothing is checked for being due here, so the count has to stay within what QuietTicks
    // returned.
    if (FTrialShown || count <= 0)
        return;
    // The chart takes a value per tick, so the skipped ones are added singly to keep its time axis
    // true.
    for (int tick = 0; tick < count; ++tick)
        FActions.AddChartValue(0);
    FBusyTicks = std::max(0, FBusyTicks - count);
    // A busy tick next holds the static time from where the last still tick left it.
    const qint64 lastTick = FClock() - lastAgoMs;
    for (TCountdown* countdown : {&FMapRequestCountdown, &FNotifyCountdown, &FIdleTime, &FStaticTime})
        countdown->RefreshAt(lastTick);
}

void TProtectionRules::UserInput(unsigned message, int x, int y)
{
    if (message == WM_INPUT_KEYBOARD || message == WM_INPUT_MOUSE || message == WM_INPUT_ACTIVITY) {
        // Input restarts the idle time alone; the static time depends on the picture.
        FIdleTime.Start();
        return;
    }
    if (message != WM_INPUT_MOUSEPOS)
        return;
    const qint64 now = FClock();
    // Positions are compared at most once a second, with the last one sampled. From x 100, a move
    // to 110 is within the tolerance and 111 counts as input.
    if (now - FCursorTick < CursorSampleMilliseconds)
        return;
    if (std::abs(x - FCursor.x()) > CursorTolerance || std::abs(y - FCursor.y()) > CursorTolerance)
        FIdleTime.Start();
    // Kept even when the move was too small, so a slow drift is measured from sample to sample and
    // does not add up.
    FCursor = QPoint(x, y);
    FCursorTick = now;
}

void TProtectionRules::ExposureMap(double maxExposureSeconds)
{
    if (FTrialShown)
        return;
    FExposureMinutes = maxExposureSeconds / 60.0;
    const int limit = FSettings.PersistenceMinutes();
    // 90 minutes against a limit of 120 give 75 %. The figure is not capped: 180 minutes give 150
    // %. A limit of 0 gives 0 and avoids the division.
    FPersistencePercent = limit > 0 ? int(RoundHalfEven(FExposureMinutes * 100.0 / limit)) : 0;
    FActions.RefreshTrayHint();
    // An OLED panel keeps no charge: its estimate of persistence is nothing to warn about.
    if (FSettings.NotificationsEnabled() && !FSettings.DeviceOled()) {
        const bool below = FExposureMinutes < limit;
        if (below || FNotifyCountdown.Remaining() != 0) {
            // After a warning without repeats the countdown is held. It is armed again once the
            // estimate drops below the limit, and then still runs NotifyRearmSeconds, so an
            // estimate hovering around the limit does not warn each time it crosses.
            if (below && FNotifyCountdown.State() == TCountdown::csHeld)
                FNotifyCountdown.Reset(NotifyRearmSeconds);
        } else {
            FActions.ShowNotification(QStringLiteral("Image Persistence detected"),
                                      QStringLiteral("You have %1% of image persistence on the screen.")
                                          .arg(FPersistencePercent),
                                      false, 3, 2);
            if (FSettings.NotificationRepeatMinutes() != 0)
                FNotifyCountdown.Reset(qint64(FSettings.NotificationRepeatMinutes()) * 60);
            else
                FNotifyCountdown.Hold();
        }
    }
    FActions.RefreshMainWindow();
}

void TProtectionRules::StartAutoRun()
{
    if (FMethods.Normalizing())
        FMethods.Start();
    // A switch left pending by an earlier run would keep RecoveryTick from changing methods in
    // this one.
    FMethodSwitchPending = false;
    FAutoRun = true;
    FActions.PostRemoval(WM_REMOVAL_RELAX);
}

void TProtectionRules::RecoveryTick(int percent)
{
    if (FTrialShown)
        return; // a trial's recovery is no run's, and no chart's
    FActions.AddChartValue(100);
    // The computer shuts down once every monitor the run covers has recovered.
    if (FShutdownPending && FAutoRun && percent > 98 && FActions.OtherMonitorsRecovered()) {
        FActions.Log(QStringLiteral("Shutdown"), QStringLiteral("Detector"));
        if (FActions.ShutDownComputer()) {
            FActions.EndProgram();
        } else {
            // Refused: the schedule ends here, or every later run would end the same way.
            FShutdownPending = false;
            FActions.ShutdownCancelled();
            FActions.CloseRemovalWindow();
            FActions.ShowNotification(QStringLiteral("Lumivex 2017"), QStringLiteral("Unable to shut down the computer."),
                                      false, 0, 3);
        }
        return;
    }
    // PostRemoval is followed by MethodSwitched later; ticks arriving in between must not post a
    // second switch.
    if (!FActions.RemovalWindowShowing() || FMethodSwitchPending)
        return;
    const std::optional<int> next = FMethods.Due(percent);
    if (!next)
        return;
    // Set before the post, so that a MethodSwitched called from within it is not overwritten and
    // the flag left on.
    FMethodSwitchPending = true;
    FActions.PostRemoval(*next == 1 ? WM_REMOVAL_MATRIX : WM_REMOVAL_BOUNDARY);
    FMethods.MoveOn();
}

void TProtectionRules::RunEnded()
{
    FAutoRun = false;
    // The time the run took must not count as time away, or another run could start right after
    // it.
    FIdleTime.Reset(0);
    FStaticTime.Reset(0);
    FBusyTicks = 0;
    FMapRequestCountdown.Reset(0); // the next activity tick asks for a fresh map
}

} // namespace lumivex
