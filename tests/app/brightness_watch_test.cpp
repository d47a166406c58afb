// An OLED panel's brightness asked of a stand-in monitor: what the wear goes by, what the settings
// say, and a slow monitor never asked twice at once.
#include "app/brightness_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "test_wait.h"

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

// Answers from a script, the last answer again once it is used up; each answer takes `Delay`.
struct TScript {
    std::mutex Lock;
    std::deque<TBrightnessReading> Answers;
    std::chrono::milliseconds Delay{0};
    std::atomic<int> Asked{0}, AtOnce{0}, MostAtOnce{0}, Made{0};
};

class TScriptedMonitor final : public IMonitorBrightness {
public:
    explicit TScriptedMonitor(TScript& script) : FScript(script) {}
    TBrightnessReading Read() override
    {
        const int now = ++FScript.AtOnce;
        FScript.MostAtOnce = std::max(FScript.MostAtOnce.load(), now);
        std::this_thread::sleep_for(FScript.Delay);
        ++FScript.Asked;
        --FScript.AtOnce;
        std::lock_guard lock(FScript.Lock);
        const TBrightnessReading answer = FScript.Answers.front();
        if (FScript.Answers.size() > 1)
            FScript.Answers.pop_front();
        return answer;
    }

private:
    TScript& FScript;
};

TBrightnessWatch::TMakeSource Maker(TScript& script)
{
    return [&script] {
        ++script.Made;
        return std::make_unique<TScriptedMonitor>(script);
    };
}

TEST(BrightnessWatch, TheMonitorsBrightnessCountsWhileItAnswersAndTheTypicalOneOtherwise)
{
    TScript script;
    script.Answers = {{0.62, {}}, {0.62, {}}, {std::nullopt, "no monitor answers over DDC/CI"}};
    TBrightnessWatch watch(Maker(script));
    EXPECT_EQ(watch.Fraction(80), 0.8) << "nothing asked yet";
    EXPECT_EQ(watch.SourceText(80).toStdString(),
              "Lumivex counts the wear at 80 % until the monitor tells its own brightness over DDC/CI.");
    std::vector<std::optional<double>> changes;
    watch.OnChanged = [&](std::optional<double> fraction) { changes.push_back(fraction); };
    watch.Start(20);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes[0], 0.62);
    EXPECT_EQ(watch.Fraction(80), 0.62);
    EXPECT_TRUE(watch.SourceText(80).contains("at 62 %, the monitor's own setting")) << watch.SourceText(80).toStdString();
    // The same answer again changes nothing; the monitor that stops answering gives the wear back
    // to the typical brightness, and the settings say why.
    ASSERT_TRUE(ProcessEventsUntil([&] { return changes.size() == 2; }));
    EXPECT_GE(script.Asked.load(), 3);
    EXPECT_EQ(changes[1], std::nullopt);
    EXPECT_EQ(watch.Fraction(80), 0.8);
    EXPECT_EQ(watch.SourceText(80).toStdString(),
              "Lumivex counts the wear at 80 %. The monitor's own brightness cannot be read: no monitor answers over DDC/CI.");
    EXPECT_EQ(script.Made.load(), 1) << "one connection to the monitor for all the readings";
}

// A monitor slower than the interval is asked again only once it has answered, and a watch that
// goes while it is being asked waits for the answer and reports nothing after it.
TEST(BrightnessWatch, ASlowMonitorIsNeverAskedTwiceAtOnce)
{
    TScript script;
    script.Answers = {{0.5, {}}};
    script.Delay = std::chrono::milliseconds(150);
    int changes = 0;
    {
        TBrightnessWatch watch(Maker(script));
        watch.OnChanged = [&](std::optional<double>) { ++changes; };
        watch.Start(10);
        ProcessEventsUntil([] { return false; }, 700);
        EXPECT_EQ(script.MostAtOnce.load(), 1);
        EXPECT_LE(script.Asked.load(), 6) << "about one reading per 150 ms, not one per 10 ms";
        EXPECT_EQ(changes, 1);
        ProcessEventsUntil([&] { return script.AtOnce.load() == 1; }, 1000);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(script.AtOnce.load(), 0);
}

} // namespace
