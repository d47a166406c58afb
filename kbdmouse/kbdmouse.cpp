#include "kbdmouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned ActivityMessage = 1126;
constexpr unsigned PointerMessage = 1127;

struct TRecord {
    std::int32_t Message, WParam, LParam;
};

// Xlib's default I/O error handler exit()s before a connection's exit handler is asked. One
// process-wide handler lets the watcher's connection fail quietly and passes the others on.
std::atomic<Display*> WatchedDisplay{nullptr};
XIOErrorHandler PreviousIOHandler = nullptr;

int OnIOError(Display* display)
{
    if (display == WatchedDisplay.load())
        return 0; // the connection's exit handler notes the loss
    return PreviousIOHandler ? PreviousIOHandler(display) : 0;
}

class TWatcher {
public:
    bool Set(bool keyboard, int fd, unsigned message)
    {
        std::lock_guard lock(FLock);
        if (fd < 0)
            return false;
        if (!FThread.joinable() && !StartLocked())
            return false;
        (keyboard ? FKeyboardFd : FMouseFd) = fd;
        (keyboard ? FKeyboardMessage : FMouseMessage) = message;
        // Never block the watcher on a full pipe.
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        return true;
    }

    bool Remove(bool keyboard)
    {
        std::lock_guard lock(FLock);
        (keyboard ? FKeyboardFd : FMouseFd) = -1;
        if (FKeyboardFd < 0 && FMouseFd < 0)
            StopLocked();
        return true;
    }

    ~TWatcher()
    {
        std::lock_guard lock(FLock);
        StopLocked();
    }

private:
    bool StartLocked()
    {
        XInitThreads();
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        // Without this, a lost X server would exit() the whole program from the watcher.
        static std::once_flag once;
        std::call_once(once, [] { PreviousIOHandler = XSetIOErrorHandler(OnIOError); });
        FLost = false;
        WatchedDisplay = display;
        XSetIOErrorExitHandler(display, OnConnectionLost, &FLost);
        // 2.2 delivers raw events while another client holds a grab (games, remote-desktop
        // viewers, open menus); the server answers with the highest version it has, so a 2.0
        // server still works, without that.
        int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
        if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success || major < 2) {
            XCloseDisplay(display);
            return false;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawMotion);
        XISetMask(bits, XI_RawTouchBegin);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
        XSync(display, False);
        if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
            XCloseDisplay(display);
            return false;
        }
        FDisplay = display;
        FOpcode = opcode;
        FThread = std::thread([this] { Run(); });
        return true;
    }

    void StopLocked()
    {
        if (!FThread.joinable())
            return;
        const char stop = 1;
        (void)!write(FWake[1], &stop, 1);
        FThread.join();
        close(FWake[0]);
        close(FWake[1]);
        // A lost connection's memory is left alone: Xlib may still refer to it.
        if (!FLost)
            XCloseDisplay(FDisplay);
        WatchedDisplay = nullptr;
        FDisplay = nullptr;
    }

    static void OnConnectionLost(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

    // Writes a record unless the pipe is full; false when it did not fit.
    static bool Post(int fd, TRecord record)
    {
        if (fd < 0)
            return true;
        return write(fd, &record, sizeof record) == sizeof record;
    }

    void Run()
    {
        bool motionPending = false;
        for (;;) {
            pollfd fds[2] = {{ConnectionNumber(FDisplay), POLLIN, 0}, {FWake[0], POLLIN, 0}};
            // A coalesced motion is retried soon; otherwise wait for input.
            poll(fds, 2, motionPending ? 50 : -1);
            if (fds[1].revents || FLost)
                return;
            int keyboardFd, mouseFd;
            unsigned keyboardMessage, mouseMessage;
            {
                std::lock_guard lock(FLock);
                keyboardFd = FKeyboardFd;
                mouseFd = FMouseFd;
                keyboardMessage = FKeyboardMessage;
                mouseMessage = FMouseMessage;
            }
            while (!FLost && XPending(FDisplay) > 0) {
                XEvent event;
                XNextEvent(FDisplay, &event);
                if (event.xcookie.type != GenericEvent || event.xcookie.extension != FOpcode)
                    continue;
                switch (event.xcookie.evtype) {
                case XI_RawKeyPress: Post(keyboardFd, {std::int32_t(keyboardMessage), 0, 0}); break;
                case XI_RawButtonPress: Post(mouseFd, {std::int32_t(mouseMessage), 0, 0}); break;
                case XI_RawTouchBegin: Post(mouseFd, {std::int32_t(ActivityMessage), 0, 0}); break;
                case XI_RawMotion: motionPending = true; break;
                default: break;
                }
            }
            if (FLost) // the X server went away: no more input to watch
                return;
            if (motionPending && mouseFd >= 0) {
                // One record for all motion read so far, with where the pointer is now.
                Window root, child;
                int x = 0, y = 0, wx = 0, wy = 0;
                unsigned buttons = 0;
                XQueryPointer(FDisplay, DefaultRootWindow(FDisplay), &root, &child, &x, &y, &wx, &wy, &buttons);
                motionPending = !Post(mouseFd, {std::int32_t(PointerMessage), x, y});
            } else {
                motionPending = false;
            }
        }
    }

    std::mutex FLock;
    std::thread FThread;
    Display* FDisplay = nullptr;
    std::atomic<bool> FLost{false};
    int FOpcode = 0;
    int FWake[2] = {-1, -1};
    int FKeyboardFd = -1, FMouseFd = -1;
    unsigned FKeyboardMessage = 1124, FMouseMessage = 1125;
};

TWatcher& Watcher()
{
    static TWatcher watcher;
    return watcher;
}

} // namespace

extern "C" {

bool Kbdmouse_SetKeyboardHook(std::intptr_t window, unsigned message)
{
    return Watcher().Set(true, int(window), message);
}

bool Kbdmouse_SetMouseHook(std::intptr_t window, unsigned message) { return Watcher().Set(false, int(window), message); }

bool Kbdmouse_RemoveKeyboardHook() { return Watcher().Remove(true); }

bool Kbdmouse_RemoveMouseHook() { return Watcher().Remove(false); }
}
