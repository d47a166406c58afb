// Covers the X screen with a window whose content changes every second, for timing the detector
// on a changing screen. Usage: screen_changer SECONDS [noise|region]
//   noise   every pixel gets a new random value each second (the worst case for the model)
//   region  a quarter of the screen gets a new flat colour each second (a page or slide change)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const bool region = argc > 2 && std::string(argv[2]) == "region";
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    const Window win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(d, win);
    const GC gc = XCreateGC(d, win, 0, nullptr);
    std::vector<char> pixels(std::size_t(w) * std::size_t(h) * 4);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 pixels.data(), unsigned(w), unsigned(h), 32, 0);
    std::mt19937 rng(1);
    for (int s = 0; s < seconds; ++s) {
        if (region) {
            XSetForeground(d, gc, rng() & 0xFFFFFF);
            XFillRectangle(d, win, gc, int(rng() % unsigned(w / 2)), int(rng() % unsigned(h / 2)), unsigned(w / 2),
                           unsigned(h / 2));
        } else {
            for (auto& p : pixels)
                p = char(rng());
            XPutImage(d, win, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
        }
        XSync(d, False);
        sleep(1);
    }
    image->data = nullptr;
    XDestroyImage(image);
    XCloseDisplay(d);
    return 0;
}
