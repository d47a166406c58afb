#pragma once
// How the program hears of the user's input, as the input activity library's records
// ("message 1124" a key, 1125 a button, 1126 other input, 1127 a pointer position). On X11 the
// library's hooks see every key and move. On a Wayland desktop no client may watch another's
// input, so the desktop's idle monitor says when the user is active instead: the records are
// then 1126 (activity) once a second while the user is active, and no pointer positions.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace lumivex {

class IInputSource {
public:
    using TRecord = std::function<void(unsigned message, std::intptr_t w, std::intptr_t l)>;

    virtual ~IInputSource() = default;
    virtual QString Name() const = 0;
    // Whether the source can be used at all; when not, LoadError says why in one sentence.
    virtual bool Loaded() const = 0;
    virtual QString LoadError() const = 0;
    // Records go to onRecord on the main thread from now on; false when that cannot be had.
    virtual bool Install(TRecord onRecord) = 0;
    virtual bool Remove() = 0;
};

// The input activity library's hooks (X11, also XWayland's clients), from the library beside the
// program unless another is named.
std::unique_ptr<IInputSource> CreateHookLibraryInput(const QString& library = QString());
// GNOME's org.gnome.Mutter.IdleMonitor; null when the service is not on the session bus.
std::unique_ptr<IInputSource> CreateMutterIdleInput();
// On a Wayland session GNOME's idle monitor, else the compositor's idle protocol, else the hooks.
std::unique_ptr<IInputSource> CreateInputSource();

} // namespace lumivex
