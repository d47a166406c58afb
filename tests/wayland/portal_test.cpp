// The screen cast's refusals and failures, against a stand-in portal on a private bus: what the
// user is told, what the portal was asked and what becomes of the kept permission.
#include "capture/screencast/capture_pipewire.h"
#include "capture/screencast/screencast_portal.h"
#include "capture/screencast/screencast_token.h"
#include "desktop/idle_inhibit_portal.h"
#include "desktop/sleep_inhibitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumivex;

namespace {

const QString Granted = QStringLiteral("4c756d69-7665-4000-8000-746573740001");

// The stand-in portal for one test; gone with it.
class TFakePortal {
public:
    explicit TFakePortal(const QStringList& arguments)
    {
        FProcess.start(FAKE_PORTAL, arguments);
        FProcess.waitForReadyRead(10000);
        FReady = FProcess.readAllStandardOutput().contains("ready");
    }
    ~TFakePortal()
    {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    bool Ready() const { return FReady; }
    // Every call the portal received so far.
    QString Calls()
    {
        QThread::msleep(100);
        FProcess.waitForReadyRead(100);
        FCalls += QString::fromUtf8(FProcess.readAllStandardOutput());
        return FCalls;
    }

private:
    QProcess FProcess;
    bool FReady = false;
    QString FCalls;
};

struct TDetectRun {
    int Code = -1;
    QString Said;   // the tool's own lines on standard error
    QString Output; // all it wrote, for a failure's message
    bool Ticked = false;
};

// lumivex-tool detect on a Wayland session, with a runtime folder of its own.
TDetectRun Detect(const QTemporaryDir& home)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.remove("DISPLAY");
    QDir().mkpath(home.filePath("runtime"));
    QFile::setPermissions(home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, {"detect", "--seconds", "2", "--token-file", home.filePath("token")});
    tool.waitForFinished(30000);
    TDetectRun run;
    run.Code = tool.exitCode();
    const QString errors = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    const QString output = QString::fromUtf8(tool.readAllStandardOutput());
    // Qt's D-Bus thread can warn while the process ends (seen under load with the sanitizers);
    // only the tool's own lines count, and there must be exactly one.
    QStringList own;
    for (const QString& line : errors.split(u'\n'))
        if (line.startsWith(QLatin1String("lumivex-tool: ")))
            own << line;
    run.Said = own.join(u'\n');
    run.Output = errors + QLatin1Char('\n') + output;
    run.Ticked = output.contains("tick");
    return run;
}

TEST(ScreenCastPortal, EveryFailureIsSaidInOneSentence)
{
    struct TCase {
        const char* Name;
        QStringList PortalArguments; // none: no portal on the bus
        QString Said;
    };
    const TCase cases[] = {
        {"no portal", {}, "the desktop portal offers no screen cast"},
        {"refused by the user", {"--start-answer", "1"}, "the screen-sharing request was refused"},
        {"failed on the desktop", {"--start-answer", "2"}, "the desktop could not share the screen"},
        {"granted, but PipeWire sends nothing", {"--start-answer", "0"}, "the screen stream sent no picture"},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TFakePortal> portal;
        if (!c.PortalArguments.isEmpty()) {
            portal = std::make_unique<TFakePortal>(c.PortalArguments);
            ASSERT_TRUE(portal->Ready()) << c.Name;
        }
        QTemporaryDir home;
        const TDetectRun run = Detect(home);
        EXPECT_EQ(run.Code, 1) << c.Name << "\n" << run.Output.toStdString();
        EXPECT_EQ(run.Said.toStdString(),
                  ("lumivex-tool: Lumivex cannot see the screen on this Wayland desktop: " + c.Said).toStdString())
            << c.Name << "\n" << run.Output.toStdString();
        EXPECT_FALSE(run.Ticked) << c.Name << ": the detector must not start";
    }
}

TEST(ScreenCastPortal, AsksForOneMonitorWithoutCursorKeptWithTheStoredToken)
{
    TFakePortal portal({"--start-answer", "0"});
    ASSERT_TRUE(portal.Ready());
    QTemporaryDir home;
    const QString tokenFile = home.filePath("state/screencast-token");
    ASSERT_TRUE(WriteScreenCastToken(tokenFile, Granted));
    TPipeWireCapture::TOptions options;
    options.TokenFile = tokenFile;
    options.FirstFrameMilliseconds = 500;
    QString reason;
    EXPECT_EQ(OpenPipeWireCapture({}, options, reason), nullptr);
    const QString calls = portal.Calls();
    EXPECT_TRUE(calls.contains("SelectSources restore_token=" + Granted + " persist_mode=2 types=1 cursor_mode=1"))
        << calls.toStdString();
    // The portal's new token replaces the spent one, for the owner's eyes only.
    const QString kept = ReadScreenCastToken(tokenFile);
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_NE(kept, Granted);
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(tokenFile).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A session that failed after the grant is closed: the desktop's sharing indicator goes away.
    EXPECT_TRUE(calls.contains("Close /org/freedesktop/portal/desktop/session/")) << calls.toStdString();
}

TEST(ScreenCastPortal, ADamagedTokenAsksTheUserInsteadOfFailing)
{
    TFakePortal portal({"--start-answer", "1"});
    ASSERT_TRUE(portal.Ready());
    QTemporaryDir home;
    const QString tokenFile = home.filePath("screencast-token");
    ASSERT_TRUE(WriteScreenCastToken(tokenFile, "not-a-uuid"));
    TPipeWireCapture::TOptions options;
    options.TokenFile = tokenFile;
    QString reason;
    EXPECT_EQ(OpenPipeWireCapture({}, options, reason), nullptr);
    // The portal rejects the token; the sources are selected again without one, so the user is
    // asked (and here says no).
    const QString calls = portal.Calls();
    EXPECT_TRUE(calls.contains("SelectSources restore_token= persist_mode=2")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("Start")) << calls.toStdString();
    EXPECT_EQ(reason, "the screen-sharing request was refused");
    EXPECT_EQ(ReadScreenCastToken(tokenFile), "not-a-uuid") << "a refusal hands out no new token";
}

TEST(ScreenCastPortal, AGiveUpEndsTheWaitForTheUsersAnswer)
{
    TFakePortal portal({"--start-answer", "0"});
    ASSERT_TRUE(portal.Ready());
    QTemporaryDir home;
    TPipeWireCapture::TOptions options;
    options.TokenFile = home.filePath("token");
    int polls = 0;
    options.GiveUp = [&] { return ++polls > 3; };
    QString reason;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(OpenPipeWireCapture({}, options, reason), nullptr);
    EXPECT_EQ(reason, "the request was withdrawn");
    EXPECT_LT(timer.elapsed(), 2000);
}

// A re-open (after a lost stream) never waits for a user who is not looking: without the kept
// permission the portal is not asked at all, and a dialog left unanswered is withdrawn soon.
TEST(ScreenCastPortal, AReopenThatWouldNeedTheUserRefusesInsteadOfWaiting)
{
    struct TCase {
        const char* Name;
        const char* StartAnswer;
        bool KeptToken;
        bool PortalAsked;
    };
    const TCase cases[] = {
        {"no kept permission", "0", false, false},
        {"the dialog waits for an answer", "never", true, true},
        {"the user says no", "1", true, true},
    };
    for (const TCase& c : cases) {
        TFakePortal portal({"--start-answer", c.StartAnswer});
        ASSERT_TRUE(portal.Ready()) << c.Name;
        QTemporaryDir home;
        TPipeWireCapture::TOptions options;
        options.TokenFile = home.filePath("token");
        if (c.KeptToken) {
            ASSERT_TRUE(WriteScreenCastToken(options.TokenFile, Granted));
        }
        options.ReopenAnswerMilliseconds = 300;
        options.Reopen = true;
        QElapsedTimer timer;
        timer.start();
        TPipeWireCapture capture({}, options);
        EXPECT_FALSE(capture.Open()) << c.Name;
        EXPECT_LT(timer.elapsed(), 5000) << c.Name;
        EXPECT_EQ(capture.Refusal(), TPipeWireCapture::AsksAgain) << c.Name;
        const QString calls = portal.Calls();
        EXPECT_EQ(calls.contains("CreateSession"), c.PortalAsked) << c.Name << "\n" << calls.toStdString();
        if (QLatin1String(c.StartAnswer) == QLatin1String("never")) {
            EXPECT_TRUE(calls.contains("Close /org/freedesktop/portal/desktop/request/"))
                << "the unanswered dialog is withdrawn\n" << calls.toStdString();
        }
        // A refused back-end stays refused: it asks nothing more until it is made anew.
        EXPECT_FALSE(capture.Open()) << c.Name;
        EXPECT_EQ(portal.Calls().count("CreateSession"), calls.count("CreateSession")) << c.Name;
    }
}

TEST(ScreenCastPortal, TheDesktopStoppingTheSharingIsSeen)
{
    TFakePortal portal({"--start-answer", "0", "--close-session-after", "100"});
    ASSERT_TRUE(portal.Ready());
    TScreenCastPortal cast;
    TScreenCastGrant grant;
    QString reason;
    ASSERT_TRUE(cast.Open({}, grant, reason)) << reason.toStdString();
    ::close(grant.PipeWireFd);
    EXPECT_FALSE(cast.ClosedByDesktop());
    QElapsedTimer timer;
    timer.start();
    while (!cast.ClosedByDesktop() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(cast.ClosedByDesktop()) << portal.Calls().toStdString();
}

// On a Wayland desktop the display is kept on through the portal's Inhibit (idle), and its
// request is closed when the window goes; a refusal leaves the older ways to try.
TEST(PortalIdleInhibit, HeldWhileShownAndClosedAfter)
{
    qputenv("XDG_SESSION_TYPE", "wayland");
    struct TCase {
        const char* Answer;
        bool Held;
    };
    for (const TCase c : {TCase{"0", true}, TCase{"2", false}}) {
        TFakePortal portal({"--inhibit-answer", c.Answer});
        ASSERT_TRUE(portal.Ready());
        {
            TSleepInhibitor inhibitor;
            inhibitor.Inhibit("Showing a full-screen pattern for the panel");
            EXPECT_EQ(inhibitor.Holders().contains("portal"), c.Held) << c.Answer << ": " << inhibitor.Holders().toStdString();
        }
        const QString calls = portal.Calls();
        EXPECT_TRUE(calls.contains("Inhibit flags=8 reason=Showing a full-screen pattern for the panel"))
            << calls.toStdString();
        if (c.Held) {
            EXPECT_TRUE(calls.contains("Close /org/freedesktop/portal/desktop/request/")) << calls.toStdString();
        }
    }
    qunsetenv("XDG_SESSION_TYPE");
}

// The window goes (a key ends the run) while the portal's answer is still awaited: the request
// is closed as soon as it is known, never left to keep the desktop awake.
TEST(PortalIdleInhibit, AReleaseDuringTheWaitClosesTheRequest)
{
    TFakePortal portal({"--inhibit-answer", "0"});
    ASSERT_TRUE(portal.Ready());
    TPortalIdleInhibit inhibit;
    QTimer::singleShot(0, [&] { inhibit.Release(); }); // runs inside the wait's event loop
    EXPECT_FALSE(inhibit.Inhibit("Showing a full-screen pattern for the panel"));
    EXPECT_FALSE(inhibit.Held());
    const QString calls = portal.Calls();
    EXPECT_TRUE(calls.contains("Inhibit flags=8")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("Close /org/freedesktop/portal/desktop/request/")) << calls.toStdString();
    // The next showing holds it again.
    EXPECT_TRUE(inhibit.Inhibit("Showing a full-screen pattern for the panel"));
    EXPECT_TRUE(inhibit.Held());
}

} // namespace
