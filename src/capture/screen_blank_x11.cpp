/*
 * Blanks the screen over an X connection that the blanker owns and closes when destroyed. Blank
 * chooses between DPMS and the server's screen saver anew at each call, and Name reports the last
 * choice, so Name has to be asked after Blank, as BlankScreen does.
 */
#include "capture/screen_blank.h"

#include "desktop/session_type.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace lumivex {

namespace {

class TX11Blanker : public IScreenBlanker {
public:
    explicit TX11Blanker(Display* display) : FDisplay(display) {}
    ~TX11Blanker() override { XCloseDisplay(FDisplay); }
    QString Name() const override { return FUsedDpms ? QStringLiteral("DPMS") : QStringLiteral("X11 screen saver"); }
    bool Blank() override
    {
        int event = 0, error = 0;
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        // DPMS that the user turned off stays off: the server's saver blanks instead.
        FUsedDpms = DPMSQueryExtension(FDisplay, &event, &error) && DPMSCapable(FDisplay) &&
                    DPMSInfo(FDisplay, &level, &enabled) && enabled;
        if (FUsedDpms) {
            DPMSForceLevel(FDisplay, DPMSModeOff);
        } else {
            XForceScreenSaver(FDisplay, ScreenSaverActive);
        }
        // Xlib queues requests on the client side; without this the blanking could wait there
        // until some later call flushed it.
        XSync(FDisplay, False);
        return true;
    }

private:
    Display* FDisplay;
    bool FUsedDpms = false;
};

} // namespace

std::unique_ptr<IScreenBlanker> CreateX11Blanker()
{
    if (WaylandSession()) // Xwayland's saver blanks nothing of the real screen
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::make_unique<TX11Blanker>(display);
}

} // namespace lumivex
