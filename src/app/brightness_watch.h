#pragma once
// An OLED panel's brightness for its wear: asked of the monitor over DDC/CI once a minute, on a
// thread of its own (an answer can take seconds), and given on the main thread when it changed.
// While the monitor does not answer, the user's typical brightness stands.
#include "desktop/monitor_brightness.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

namespace lumivex {

class TBrightnessWatch : public QObject {
public:
    static constexpr int IntervalMilliseconds = 60 * 1000;
    using TMakeSource = std::function<std::unique_ptr<IMonitorBrightness>()>;

    explicit TBrightnessWatch(TMakeSource makeSource, QObject* parent = nullptr);
    ~TBrightnessWatch() override;

    // Asks at once, then every interval.
    void Start(int intervalMilliseconds = IntervalMilliseconds);
    void Stop();
    bool Running() const { return FTimer.isActive(); }

    // The last answer (an empty fraction until the monitor answered, or when it stopped).
    const TBrightnessReading& Reading() const { return FReading; }
    // The brightness the wear goes by: the monitor's, else the typical one (percent).
    double Fraction(int typicalPercent) const;
    // For the settings: which of the two is used, and why.
    QString SourceText(int typicalPercent) const { return SourceText(FAnswered ? &FReading : nullptr, typicalPercent); }
    // The same for a reading (null: none yet).
    static QString SourceText(const TBrightnessReading* reading, int typicalPercent);

    // A new fraction from the monitor, or none any more (then the typical one counts again).
    std::function<void(std::optional<double>)> OnChanged;

private:
    void Ask();
    void Answered(const TBrightnessReading& reading);

    TMakeSource FMakeSource;
    std::unique_ptr<IMonitorBrightness> FSource; // the reading thread's
    std::thread FReader;
    bool FAsking = false;
    TBrightnessReading FReading;
    bool FAnswered = false;
    QTimer FTimer;
};

} // namespace lumivex
