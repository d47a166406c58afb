// The update check end to end against a local service, the update window and its texts.
#include "app/update_flow.h"
#include "local_http_server.h"
#include "settings/app_settings.h"
#include "test_wait.h"
#include "update/update_checker_http.h"
#include "update/update_info_form.h"
#include "util/text_encoding.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;
using lumivex::testing::TLocalHttpServer;

namespace {

// Builds the body the service would send: the update info goes into a parameter tree, then into
// text, then into ANSI bytes.
QByteArray Document(TVersionInfo version, const QString& url = "https://lumivex.example/get")
{
    TParamNode root;
    WriteUpdateInfo({version, 46372, QStringLiteral("News"), url}, root);
    return EncodeText(root.GetText(), TTextEncoding::Ansi);
}

// Runs a TUpdateFlow with the HTTP checker against the local server, its user-facing actions
// replaced by ones that append a line to Said. The prefix of a line tells how the user was told,
// and the number after balloon is the topic.
struct TUpdateCheckTest : ::testing::Test {
    TUpdateCheckTest() : Settings([] { return TMonitorRes{1920, 1080}; })
    {
        // The server is already listening here, so its port is known. The program version takes
        // the place of %1 in the agent and in the body.
        auto checker = std::make_unique<THttpUpdateChecker>(Server.Url("/update"), "Lumivex/%1", "version=%1");
        TUpdateFlow::TActions actions;
        actions.MessageBox = [this](const QString& text, TUpdateFlow::TReport) { Said << "box: " + text; };
        actions.Notify = [this](const QString&, const QString& text, bool, int topic, int) {
            Said << QStringLiteral("balloon %1: %2").arg(topic).arg(text);
        };
        actions.ShowUpdateWindow = [this](const TUpdateInfo& info) { Said << "window: " + info.Version.ToString(); };
        actions.Log = [](const QString&) {};
        // A fixed day, so the date stored as the last check can be compared exactly.
        actions.Today = [] { return 46400.0; };
        Flow = std::make_unique<TUpdateFlow>(Settings, std::move(checker), actions);
    }
    void Check(bool manual)
    {
        // Taken before the check starts, so an answer given during the call itself counts too. A
        // check that says nothing fails after 15 seconds.
        const qsizetype before = Said.size();
        manual ? Flow->ManualCheck() : Flow->AutomaticCheck();
        EXPECT_TRUE(ProcessEventsUntil([&] { return Said.size() > before; }, 15000));
    }

    // Declared first and so destroyed last: the flow and its checker are gone before the server.
    TLocalHttpServer Server;
    TAppSettings Settings;
    std::unique_ptr<TUpdateFlow> Flow;
    QStringList Said;
};

} // namespace

TEST_F(TUpdateCheckTest, ResultsFromTheServiceAsTheUserMeetsThem)
{
    // One minor version ahead, so a program at 1.3 would be offered 1.4.0. The cast is needed
    // because the sum is an int, which braces do not narrow.
    const TVersionInfo newer{ProgramVersion.Major, quint16(ProgramVersion.Minor + 1), 0};
    Server.Response = TLocalHttpServer::Ok(Document(newer));
    Check(false);
    ASSERT_EQ(Said.size(), 1);
    EXPECT_TRUE(Said[0].startsWith("balloon 2: New version from ")) << Said[0].toStdString();
    EXPECT_EQ(Settings.LastUpdateCheck(), 46400.0);
    ASSERT_EQ(Server.Requests.size(), 1);
    EXPECT_TRUE(Server.Requests[0].startsWith("POST /update HTTP/1.0"));
    EXPECT_TRUE(Server.Requests[0].contains("User-Agent: Lumivex/" + ProgramVersion.ToString().toUtf8()));
    EXPECT_TRUE(Server.Requests[0].endsWith("version=" + ProgramVersion.ToString().toUtf8()));

    // The same answer again, but a check the user asked for opens the window instead of a balloon.
    Check(true);
    EXPECT_EQ(Said.last(), "window: " + newer.ToString());
    Server.Response = TLocalHttpServer::Ok(Document(ProgramVersion));
    Check(true);
    EXPECT_EQ(Said.last(), "box: You already have the latest version.");
    Server.Response = TLocalHttpServer::Ok("LumivexUpdate { broken");
    Check(true);
    EXPECT_EQ(Said.last(), "box: Unable to check for updates.");
    Server.Response = TLocalHttpServer::Ok("", "500 Internal Server Error");
    // The day has not changed since the first check, yet AutomaticCheck must still report; its
    // failure comes as a balloon with topic 0, not as a box.
    Check(false);
    EXPECT_EQ(Said.last(), "balloon 0: Unable to check for updates.");
}

TEST(ExpandEscapes, BackslashSequences)
{
    // A backslash is doubled in the source, so the third case is a, two backslashes, n, b: the
    // pair becomes one backslash and the n stays a letter. An unknown sequence, or a lone
    // backslash at the end, is kept as it is.
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"a\\nb", "a\r\nb"},     {"a\\tb", "a\tb"},   {"a\\\\nb", "a\\nb"}, {"a\\\\\\b", "a\\\\b"},
        {"ends\\", "ends\\"},    {"\\x", "\\x"},      {"plain", "plain"},   {"\\\\", "\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandEscapes(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out)) << c.In;
}

TEST(UpdateInfoForm, PiecesAndAnswers)
{
    // The description holds a backslash and an n, not a line break; the form has to expand them.
    TUpdateInfoForm withText(46372, {1, 4, 0}, {1, 3, 0}, "Line one\\nLine two");
    const QString text = withText.Text()->toPlainText();
    EXPECT_TRUE(text.startsWith("New version from "));
    EXPECT_TRUE(text.contains("Released version: 1.4.0\nCurrent version: 1.3.0\n"));
    EXPECT_TRUE(text.contains("*** Description ***\nLine one\nLine two"));
    TUpdateInfoForm without(46372, {1, 4, 0}, {1, 3, 0}, "");
    EXPECT_TRUE(without.Text()->toPlainText().endsWith("Current version: 1.3.0\n"));
    EXPECT_FALSE(without.Text()->toPlainText().contains("Description"));

    // The second row has no download address, so Yes opens the address passed as the second
    // argument; with No the opener is not called.
    const struct {
        const char* DownloadUrl;
        bool Yes;
        const char* Opened;
    } cases[] = {
        {"https://lumivex.example/get/1.4.0", true, "https://lumivex.example/get/1.4.0"},
        {"", true, "https://lumivex.example/"},
        {"https://lumivex.example/get/1.4.0", false, ""},
    };
    for (const auto& c : cases) {
        QString opened;
        // ShowUpdateInfo does not return while its window is open, so the click is set up
        // beforehand and runs inside the window's own event loop.
        QTimer::singleShot(50, [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            auto* buttons = form->findChild<QDialogButtonBox*>();
            buttons->button(c.Yes ? QDialogButtonBox::Yes : QDialogButtonBox::No)->click();
        });
        ShowUpdateInfo({{1, 4, 0}, 46372, "", c.DownloadUrl}, "https://lumivex.example/", nullptr, [&](const QString& url) {
            opened = url;
            return true;
        });
        EXPECT_EQ(opened, c.Opened) << c.DownloadUrl << " " << c.Yes;
    }
    // Nothing to offer without a version or a date: no window at all.
    bool opened = false;
    // No timer is set to close a window here, so the call has to return by itself.
    ShowUpdateInfo({{0, 0, 0}, 46372, "", ""}, "https://lumivex.example/", nullptr, [&](const QString&) { return opened = true; });
    EXPECT_FALSE(opened);
}

TEST(UpdateInfoForm, ClosingTheWindowIsNo)
{
    QString opened;
    QTimer::singleShot(50, [] {
        // Goes through the window's close event, not through a button.
        if (QWidget* form = QApplication::activeModalWidget())
            form->close();
    });
    ShowUpdateInfo({{1, 4, 0}, 46372, "", "https://lumivex.example/get"}, "https://lumivex.example/", nullptr,
                   [&](const QString& url) {
                       opened = url;
                       return true;
                   });
    EXPECT_TRUE(opened.isEmpty());
}
