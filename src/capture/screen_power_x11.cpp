/*
 * Asks the X server whether the panel is dark, first by its DPMS level and then by the state of
 * the screen saver. The extensions are looked up once, at construction, and PanelOff queries only
 * those found. The object owns its connection and one info block, which each query fills again.
 */
#include "capture/screen_power.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace lumivex {

namespace {

class TX11ScreenPower : public IScreenPower {
public:
    explicit TX11ScreenPower(Display* display) : FDisplay(display)
    {
        int event = 0, error = 0;
        FDpms = DPMSQueryExtension(FDisplay, &event, &error) && DPMSCapable(FDisplay);
        FSaver = XScreenSaverQueryExtension(FDisplay, &event, &error);
        // A null FInfo also marks a missing extension: PanelOff tests it before querying.
        FInfo = FSaver ? XScreenSaverAllocInfo() : nullptr;
    }
    ~TX11ScreenPower() override
    {
        if (FInfo)
            XFree(FInfo);
        XCloseDisplay(FDisplay);
    }
    QString Name() const override { return QStringLiteral("X11"); }
    bool PanelOff() override
    {
        if (FDpms) {
            CARD16 level = DPMSModeOn;
            BOOL enabled = False;
            // A level of on does not settle the matter, since a blanking screen saver can darken
            // the picture without changing it; the code then goes on to ask the saver.
            if (DPMSInfo(FDisplay, &level, &enabled) && enabled && level != DPMSModeOn)
                return true;
        }
        // The server's own saver drawing a pattern keeps the panel lit: only blanking rests it.
        return FInfo && XScreenSaverQueryInfo(FDisplay, DefaultRootWindow(FDisplay), FInfo) &&
               FInfo->state == ScreenSaverOn && FInfo->kind == ScreenSaverBlanked;
    }

private:
    Display* FDisplay; // our own connection, used only from the detector's thread
    bool FDpms = false;
    bool FSaver = false;
    XScreenSaverInfo* FInfo = nullptr;
};

} // namespace

std::unique_ptr<IScreenPower> CreateX11ScreenPower()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::make_unique<TX11ScreenPower>(display);
}

} // namespace lumivex
