// Blanking an OLED panel's screen on the headless GNOME session: the session's own services take
// the request, say the screen is blank, and give it back.
#include "capture/screen_blank.h"
#include "wayland/gnome_session_helpers.h"

#include <gtest/gtest.h>

using namespace lumivex;
using namespace lumivex::testing;

namespace {

QVariant MutterPowerSaveMode()
{
    const QDBusMessage reply =
        SessionCall("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.freedesktop.DBus.Properties",
                    "Get", {QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("PowerSaveMode")});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

TEST(GnomeScreenBlank, TheSessionTakesTheRequestAndSaysTheScreenIsBlank)
{
    std::vector<std::unique_ptr<IScreenBlanker>> blankers = SessionBlankers();
    QStringList names;
    for (const auto& blanker : blankers)
        names << blanker->Name();
    // The shell offers its screen saver only in a session with a lock screen (not a headless one);
    // Mutter always answers.
    ASSERT_TRUE(names.contains("Mutter")) << names.join(", ").toStdString();

    // Each of GNOME's two ways, alone: the screen saver (its shield over the screen) and Mutter
    // (the monitors' power off).
    for (const auto& blanker : blankers) {
        if (blanker->Name() == "org.gnome.ScreenSaver") {
            ASSERT_TRUE(blanker->Blank());
            EXPECT_TRUE(WaitFor([] {
                return SessionCall("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "GetActive")
                    .arguments()
                    .value(0)
                    .toBool();
            }, 5000));
            SessionCall("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "SetActive", {false});
        } else if (blanker->Name() == "Mutter") {
            ASSERT_TRUE(blanker->Blank());
            EXPECT_TRUE(WaitFor([] { return MutterPowerSaveMode().toInt() == 3; }, 5000))
                << MutterPowerSaveMode().toString().toStdString();
            SessionCall("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                        "org.freedesktop.DBus.Properties", "Set",
                        {QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("PowerSaveMode"),
                         QVariant::fromValue(QDBusVariant(0))});
        }
    }
    // In order, the first that takes it: the screen saver where there is one.
    EXPECT_EQ(BlankScreen(blankers), names.first());
}

} // namespace
