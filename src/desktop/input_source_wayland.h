#pragma once
// The Wayland idle protocols as the program's input source: ext-idle-notify-v1 (KDE Plasma 5.27+,
// sway 1.8+, Hyprland) or org_kde_kwin_idle (older KDE, sway 1.7), on a connection of our own to
// the compositor. The compositor says "idled" after a second without input and "resumed" at the
// user's return.
#include "desktop/input_source.h"

namespace lumivex {

enum class TIdleProtocol { Any, ExtIdleNotify, KdeIdle };

// Null when there is no compositor to connect to or it offers neither protocol (or not the one asked for).
std::unique_ptr<IInputSource> CreateWaylandIdleInput(TIdleProtocol protocol = TIdleProtocol::Any);

} // namespace lumivex
