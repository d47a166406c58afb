#pragma once
// Blanking the screen when the user is away from an OLED panel: the panel rests, adds no wear,
// and the monitor may run its own pixel refresh in standby. The session is asked first (its
// screen saver service, then GNOME's Mutter), then the X server; input wakes the screen again.
#include <QString>

#include <memory>
#include <vector>

namespace lumivex {

class IScreenBlanker {
public:
    virtual ~IScreenBlanker() = default;
    virtual QString Name() const = 0;
    // True when the session took the request.
    virtual bool Blank() = 0;
};

// org.freedesktop.ScreenSaver, else org.gnome.ScreenSaver: SetActive(true). Null without either.
std::unique_ptr<IScreenBlanker> CreateScreenSaverBlanker();
// GNOME: org.gnome.Mutter.DisplayConfig's PowerSaveMode set to 3 (off). Null without the service.
std::unique_ptr<IScreenBlanker> CreateMutterBlanker();
// X11: DPMS forced off where the extension works, else the server's screen saver activated.
// Null without a display.
std::unique_ptr<IScreenBlanker> CreateX11Blanker();

// Asks each in turn until one takes it: the name of that one, empty when none did (the caller
// then covers the screen in black itself).
QString BlankScreen(const std::vector<std::unique_ptr<IScreenBlanker>>& blankers);
// The blankers this session has, in the order above.
std::vector<std::unique_ptr<IScreenBlanker>> SessionBlankers();

} // namespace lumivex
