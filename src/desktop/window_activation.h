#pragma once
// Wayland compositors give the keyboard to a new window only when it asks with an activation
// token (xdg-activation-v1), and Qt asks only when told to activate a window. Every top-level
// window and dialog of the program asks as it shows, with the token of the user's last input:
// the click or key that opened it; the first window with the token the desktop's launcher started
// the program with (XDG_ACTIVATION_TOKEN). Elsewhere showing is enough and nothing is done.
#include <QByteArray>
#include <QObject>
#include <QSet>

#include <cstdint>
#include <functional>

class QWindow;

namespace lumivex {

class TWindowActivation : public QObject {
public:
    // Watches every window of the application while it lives; does nothing off Wayland.
    explicit TWindowActivation(QObject* parent = nullptr);
    ~TWindowActivation() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int AgainMilliseconds[] = {250, 750, 1500, 2500, 4000};
    std::function<void(QWindow&)> FActivate;
    QByteArray FStartToken;
    std::function<uint32_t()> FSerial;
    uint32_t FPressSerial = 0;
    bool FPressByPointer = false;
    QSet<QWindow*> FPending; // shown, not yet exposed
};

} // namespace lumivex
