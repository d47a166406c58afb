#pragma once
// Whether the panel is unpowered: blanked by the screen saver, put in standby by DPMS, or
// switched off by the desktop. The liquid crystal rests then, as under the zero-voltage signal,
// so the detector relaxes its model instead of counting the frozen picture as exposure.
#include <QString>

#include <memory>
#include <vector>

namespace lumivex {

class IScreenPower {
public:
    virtual ~IScreenPower() = default;
    virtual QString Name() const = 0;
    // Asked from the detector's thread once a tick.
    virtual bool PanelOff() = 0;
};

// Off when any of its back-ends says so.
class TAnyScreenPower : public IScreenPower {
public:
    explicit TAnyScreenPower(std::vector<std::unique_ptr<IScreenPower>> backends) : FBackends(std::move(backends)) {}
    QString Name() const override;
    bool PanelOff() override;

private:
    std::vector<std::unique_ptr<IScreenPower>> FBackends;
};

// X11: DPMS in standby, suspend or off (where the extension exists), the screen saver active
// and blanking. Null without a display.
std::unique_ptr<IScreenPower> CreateX11ScreenPower();
// GNOME: org.gnome.Mutter.DisplayConfig's PowerSaveMode other than 0. Null without the service.
std::unique_ptr<IScreenPower> CreateMutterScreenPower();
// Every back-end this session has, chosen at run time.
std::unique_ptr<IScreenPower> CreateScreenPower();

} // namespace lumivex
