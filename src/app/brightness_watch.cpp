/*
 * Asks one question at a time: the timer calls Ask, whose thread reads the source and queues the
 * result to Answered on this object's own thread. The answer fields are touched only there and
 * FSource only by the reader while it runs, so neither needs a lock.
 */
#include "app/brightness_watch.h"

#include <QMetaObject>

#include <cmath>

namespace lumivex {

TBrightnessWatch::TBrightnessWatch(TMakeSource makeSource, QObject* parent)
    : QObject(parent), FMakeSource(std::move(makeSource))
{
    connect(&FTimer, &QTimer::timeout, this, [this] { Ask(); });
}

TBrightnessWatch::~TBrightnessWatch()
{
    FTimer.stop();
    if (FReader.joinable())
        FReader.join(); // its answer, queued to this object, is dropped with it
}

void TBrightnessWatch::Start(int intervalMilliseconds)
{
    FTimer.start(intervalMilliseconds);
    Ask();
}

// A read already under way goes on, and its answer can still raise OnChanged.
void TBrightnessWatch::Stop() { FTimer.stop(); }

void TBrightnessWatch::Ask()
{
    if (FAsking)
        return; // the monitor is slow: the next minute asks again
    // The last reader has queued its answer but is still joinable, and assigning over a joinable
    // std::thread would terminate the program.
    if (FReader.joinable())
        FReader.join();
    FAsking = true;
    // The destructor waits for this thread, and Qt drops the answer queued to an object that is
    // gone.
    FReader = std::thread([this] {
        // Made on the reading thread; if none was made, the next round tries again.
        if (!FSource && FMakeSource)
            FSource = FMakeSource();
        const TBrightnessReading reading = FSource ? FSource->Read() : TBrightnessReading();
        QMetaObject::invokeMethod(this, [this, reading] { Answered(reading); }, Qt::QueuedConnection);
    });
}

void TBrightnessWatch::Answered(const TBrightnessReading& reading)
{
    FAsking = false;
    // The first answer counts as a change even when it holds no fraction. Later, a new reason with
    // the same fraction is stored silently.
    const bool changed = !FAnswered || reading.Fraction != FReading.Fraction;
    FReading = reading;
    FAnswered = true;
    if (changed && OnChanged)
        OnChanged(reading.Fraction);
}

double TBrightnessWatch::Fraction(int typicalPercent) const
{
    // A typical 80 percent gives 0.8.
    return FReading.Fraction.value_or(typicalPercent / 100.0);
}

QString TBrightnessWatch::SourceText(const TBrightnessReading* reading, int typicalPercent)
{
    if (!reading)
        return QStringLiteral("Lumivex counts the wear at %1 % until the monitor tells its own brightness over DDC/CI.")
            .arg(typicalPercent);
    // A fraction of 0.756 is shown as 76 %.
    if (reading->Fraction)
        return QStringLiteral("The monitor tells its brightness over DDC/CI: Lumivex counts the wear at %1 %, "
                              "the monitor's own setting, and at the figure above while the monitor does not answer.")
            .arg(std::lround(*reading->Fraction * 100));
    return QStringLiteral("Lumivex counts the wear at %1 %. The monitor's own brightness cannot be read: %2.")
        .arg(typicalPercent)
        .arg(reading->Why.isEmpty() ? QStringLiteral("for no reason given") : reading->Why);
}

} // namespace lumivex
