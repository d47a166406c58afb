// The least a program that looks at the X screen once a second can cost: it sleeps a second,
// waits for one answer of the server (a round trip, as the detector's power check) and sleeps
// again.
// bench/idle_cost.sh measures it beside Lumivex as the floor of this machine.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wake_floor: no display\n");
        return 1;
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        XSync(display, False);
    }
}
