// The update check as the user meets it: when the automatic check is due, what a manual and
// an automatic check say for each result, and what is remembered.
#include "app/update_flow.h"
#include "app/update_schedule.h"
#include "settings/app_settings.h"
#include "util/text_encoding.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumivex;

namespace {

// Follows an update check from request to what the user sees, with no network and no windows.
// Start only marks the fake checker as busy; the test then plays the service's reply with Answer
// or Fail, which hand it to the flow through OnDocument or OnError. The fixture's actions sort the
// flow's reactions into boxes, balloons, windows and log lines, so a test can check silence as
// well as speech. Settings are shared with the flow, and the date is fixed, which makes due dates
// and the remembered check exact.
class TFakeChecker : public IUpdateChecker {
public:
    bool Configured() const override { return IsConfigured; }
    bool Busy() const override { return Running; }
    void Start() override
    {
        Running = true;
        ++Starts;
    }
    // One code has a text; the others give an empty string, which makes the flow fall back to
    // showing the number.
    QString ErrorText(int code) const override { return code == 12007 ? QStringLiteral("The server name could not be resolved") : QString(); }
    // Replies even if Start was never called, so a test that cares whether a check began must look
    // at Starts.
    void Answer(const QByteArray& document)
    {
        // Cleared before the callback, so that the flow finds the checker idle if it asks from
        // inside it.
        Running = false;
        OnDocument(document);
    }
    void Fail(int code)
    {
        Running = false;
        OnError(code);
    }
    bool IsConfigured = true;
    bool Running = false;
    int Starts = 0;
};

QByteArray Document(TVersionInfo version)
{
    TParamNode root;
    WriteUpdateInfo({version, 46372, QStringLiteral("News"), QStringLiteral("https://lumivex.example/get")}, root);
    return EncodeText(root.GetText(), TTextEncoding::Ansi);
}

struct TUpdateFlowTest : ::testing::Test {
    TUpdateFlowTest()
    {
        auto fake = std::make_unique<TFakeChecker>();
        // The pointer is taken before the move: the flow owns the checker from then on, and
        // Checker is valid only while Flow lives.
        Checker = fake.get();
        TUpdateFlow::TActions actions;
        actions.MessageBox = [this](const QString& text, TUpdateFlow::TReport kind) {
            Boxes.push_back((kind == TUpdateFlow::rpError ? "error: " : "info: ") + text);
        };
        actions.Notify = [this](const QString&, const QString& text, bool forced, int topic, int icon) {
            // Flattened to forced, topic, icon and text, with the title dropped. The text goes in
            // last so that a percent sign in it cannot be taken for a later placeholder.
            Balloons.push_back(QStringLiteral("%1 %2 %3 %4").arg(forced).arg(topic).arg(icon).arg(text));
        };
        actions.ShowUpdateWindow = [this](const TUpdateInfo& info) { Windows.push_back(info.Version.ToString()); };
        actions.Log = [this](const QString& line) { Logs.push_back(line); };
        // A quarter past the whole day, so the tests can tell that the time of day is remembered
        // too.
        actions.Today = [] { return 46400.25; };
        Flow = std::make_unique<TUpdateFlow>(Settings, std::move(fake), actions);
    }
    TAppSettings Settings;
    TFakeChecker* Checker;
    // Declared after Settings and so destroyed before it, as the flow works on that same object.
    std::unique_ptr<TUpdateFlow> Flow;
    std::vector<QString> Boxes, Balloons, Windows, Logs;
};

} // namespace

TEST(UpdateCheckDue, ByModeAndWholeDays)
{
    // Elapsed time counts, not midnights passed: daily from 46399.5 is not due at 46400.4 (0.9
    // days) but is at 46400.5 (1.0). Weekly, 6.9 days are too few and 7 are enough. The unknown
    // mode 7 is due with no time elapsed, like a check at every start.
    const struct {
        int Mode;
        double Last, Now;
        bool Due;
    } cases[] = {
        {ucNever, 0, 46400, false},       {ucEveryStart, 46400, 46400, true}, {ucDaily, 0, 46400, true},
        {ucDaily, 46399.5, 46400.4, false}, {ucDaily, 46399.5, 46400.5, true},  {ucWeekly, 46394, 46400.9, false},
        {ucWeekly, 46393, 46400, true},   {7, 46400, 46400, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheckDue(c.Mode, c.Last, c.Now), c.Due) << c.Mode << " " << c.Last << " " << c.Now;
}

TEST_F(TUpdateFlowTest, AutomaticCheckStartsOnlyWhenDueAndConfigured)
{
    Settings.SetUpdateCheckMode(ucDaily);
    // Today is 46400.25, so only a quarter of a day has passed; the later value of 46399.0 makes
    // it 1.25 days and the check due.
    Settings.SetLastUpdateCheck(46400.0);
    Flow->AutomaticCheck();
    EXPECT_EQ(Checker->Starts, 0);
    Settings.SetLastUpdateCheck(46399.0);
    Checker->IsConfigured = false;
    Flow->AutomaticCheck();
    EXPECT_EQ(Checker->Starts, 0);
    // A single line after two calls: the check that was not due logged nothing.
    ASSERT_EQ(Logs.size(), 1u);
    EXPECT_TRUE(Logs[0].contains("No update service"));
    Checker->IsConfigured = true;
    Flow->AutomaticCheck();
    EXPECT_EQ(Checker->Starts, 1);
}

TEST_F(TUpdateFlowTest, FailuresAreABoxByHandAndAQuietBalloonOtherwise)
{
    Flow->ManualCheck();
    EXPECT_TRUE(Flow->ManualCheckRunning());
    // The three codes cover the three wordings: 0 carries no detail, 12007 has a text, and 4242
    // has only its number.
    Checker->Fail(0);
    EXPECT_FALSE(Flow->ManualCheckRunning());
    Flow->ManualCheck();
    Checker->Fail(12007);
    Flow->ManualCheck();
    Checker->Fail(4242);
    ASSERT_EQ(Boxes.size(), 3u);
    EXPECT_EQ(Boxes[0], "error: Unable to check for updates.");
    EXPECT_EQ(Boxes[1], "error: Unable to check for updates:\r\nThe server name could not be resolved.");
    EXPECT_EQ(Boxes[2], "error: Unable to check for updates (Error=4242).");
    EXPECT_TRUE(Balloons.empty());

    Flow->AutomaticCheck();
    Checker->Fail(0);
    EXPECT_EQ(Boxes.size(), 3u);
    ASSERT_EQ(Balloons.size(), 1u);
    EXPECT_EQ(Balloons[0], "0 0 3 Unable to check for updates."); // not forced, topic 0, error icon
    // Failures leave the date alone, so a failed check does not put off the next one.
    EXPECT_EQ(Settings.LastUpdateCheck(), 0.0);
}

TEST_F(TUpdateFlowTest, ADocumentIsRememberedAndToldByHowTheCheckStarted)
{
    // The sum is an int, and braces refuse to narrow it without the cast.
    const TVersionInfo newer{ProgramVersion.Major, quint16(ProgramVersion.Minor + 1), 0};
    Flow->ManualCheck();
    Checker->Answer(Document(ProgramVersion));
    EXPECT_EQ(Boxes, std::vector<QString>{"info: You already have the latest version."});
    EXPECT_EQ(Settings.LastUpdateCheck(), 46400.25);

    Flow->ManualCheck();
    Checker->Answer(Document(newer));
    EXPECT_EQ(Windows, std::vector<QString>{newer.ToString()});
    EXPECT_TRUE(Flow->HasOffer());

    Flow->AutomaticCheck();
    Checker->Answer(Document(newer));
    ASSERT_EQ(Balloons.size(), 1u);
    EXPECT_TRUE(Balloons[0].startsWith("1 2 1 New version from ")) << Balloons[0].toStdString(); // forced, topic 2
    EXPECT_TRUE(Balloons[0].endsWith("is available for download.\r\nClick here to view details."));

    Flow->AutomaticCheck();
    Checker->Answer(Document(ProgramVersion)); // not newer, automatic: nothing to say
    EXPECT_EQ(Balloons.size(), 1u);
    EXPECT_EQ(Boxes.size(), 1u);
}

TEST_F(TUpdateFlowTest, ABrokenDocumentIsAFailureAndChangesNothing)
{
    // The first names a higher version but lacks the other fields Document writes, the second does
    // not parse and the third is empty. A version alone must not become an offer.
    for (const QByteArray& broken : {QByteArray("LumivexUpdate { Update { Version = \"9.9.9\"; } }"),
                                     QByteArray("{{{ not a tree"), QByteArray()}) {
        Flow->ManualCheck();
        Checker->Answer(broken);
    }
    EXPECT_EQ(Boxes, std::vector<QString>(3, "error: Unable to check for updates."));
    EXPECT_EQ(Settings.LastUpdateCheck(), 0.0);
    EXPECT_FALSE(Flow->HasOffer());
}

TEST_F(TUpdateFlowTest, AskingByHandDuringTheAutomaticCheckGetsItsAnswerAsABox)
{
    Flow->AutomaticCheck();
    // Joins the check under way instead of starting another; only the way its result is reported
    // changes.
    Flow->ManualCheck();
    EXPECT_EQ(Checker->Starts, 1);
    EXPECT_TRUE(Flow->ManualCheckRunning());
    Checker->Fail(0);
    EXPECT_EQ(Boxes, std::vector<QString>{"error: Unable to check for updates."});
    EXPECT_TRUE(Balloons.empty());
}

TEST_F(TUpdateFlowTest, AskingByHandWithoutAnUpdateServiceSaysSo)
{
    // Asked by hand, the flow answers with an information box, where the automatic check only
    // writes to the log.
    Checker->IsConfigured = false;
    Flow->ManualCheck();
    EXPECT_EQ(Checker->Starts, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "info: This build of Lumivex has no update service configured: updates come with your "
                        "distribution's packages.");
}
