#!/usr/bin/python3
"""Runs a command inside a headless GNOME Wayland session of its own.

usage: with_gnome.py [--size WxH] [--xwayland] [--tray] COMMAND [ARGUMENTS...]

The session has everything a screen cast needs: private runtime folder and home, a session bus
and an empty stand-in system bus, PipeWire with WirePlumber, gnome-shell on a virtual monitor,
and the desktop portal. The command gets WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland and the
buses, plus LUMIVEX_TEST_SCREENCAST_TOKEN: a restore token that the permission store already
grants, so the portal shows no dialog (and LUMIVEX_TEST_SCREENCAST_TOKEN2, a second one, for a
test's own pictures of the screen beside the program's). With --xwayland the shell runs XWayland too, as desktop
sessions do, and the command gets its DISPLAY. With --tray the shell's AppIndicator extension is
on (as in Debian's GNOME desktop), so programs have a notification area to hide in. Everything is
torn down when the command ends.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOKEN = "4c756d69-7665-4000-8000-746573740001"  # the portal takes only UUIDs
TOKEN2 = "4c756d69-7665-4000-8000-746573740002"


class Session:
    def __init__(self, size, xwayland, tray=False):
        self.tray = tray
        self.size = size
        self.xwayland = xwayland
        self.scratch = tempfile.mkdtemp(prefix="lumivex-gnome-")
        self.processes = []
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"):
            self.env.pop(name, None)
        runtime = os.path.join(self.scratch, "runtime")
        home = os.path.join(self.scratch, "home")
        os.mkdir(runtime, 0o700)
        os.mkdir(home, 0o700)
        self.env.update(XDG_RUNTIME_DIR=runtime, HOME=home, XDG_SESSION_TYPE="wayland",
                        XDG_CURRENT_DESKTOP="GNOME", XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_STATE_HOME=os.path.join(home, ".local/state"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", GTK_A11Y="none",
                        LIBGL_ALWAYS_SOFTWARE="1")
        self.runtime = runtime
        self.log = open(os.path.join(self.scratch, "session.log"), "w")

    def fail(self, what):
        self.log.flush()
        sys.stderr.write("with_gnome.py: %s\n" % what)
        with open(os.path.join(self.scratch, "session.log")) as log:
            sys.stderr.write(log.read()[-6000:])
        raise SystemExit(1)

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def wait_for(self, what, ready, seconds=20):
        deadline = time.monotonic() + seconds
        while not ready():
            if time.monotonic() > deadline:
                self.fail("%s did not come up in %d s" % (what, seconds))
            for process in self.processes:
                if process.poll() is not None:
                    self.fail("%s ended with %s while waiting for %s" % (process.args[0], process.returncode, what))
            time.sleep(0.05)

    def bus(self, config, name):
        address_file = os.path.join(self.scratch, name + ".address")
        with open(address_file, "w") as out:
            process = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1"] + config,
                                       env=self.env, stdout=out, stderr=self.log, start_new_session=True)
        self.processes.append(process)
        self.wait_for(name + " bus", lambda: open(address_file).read().strip() != "")
        return open(address_file).read().strip()

    def start(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus(["--session"], "session")
        # gnome-shell gives up without a system bus; an empty one is enough.
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.bus(
            ["--config-file=" + os.path.join(HERE, "private-bus.conf")], "system")
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)

        self.spawn(["pipewire"])
        self.wait_for("PipeWire", lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")))
        self.spawn(["wireplumber"])  # without a session manager streams stay paused

        display = "lumivex-wl-%d" % os.getpid()
        self.env["WAYLAND_DISPLAY"] = display
        # A stale /run/systemd/seats would make mutter use logind, which the stand-in bus lacks.
        shell = self.spawn(["unshare", "-m", "sh", "-c",
                            'mount -t tmpfs tmpfs /run/systemd 2>/dev/null; exec "$@"', "sh",
                            "gnome-shell", "--headless", "--virtual-monitor", self.size, "--wayland",
                            "--wayland-display=" + display] + ([] if self.xwayland else ["--no-x11"]))
        for name in ("org.gnome.Shell", "org.gnome.Mutter.ScreenCast", "org.gnome.Mutter.RemoteDesktop",
                     "org.gnome.Mutter.IdleMonitor"):
            self.wait_for(name, lambda name=name: self.has_name(name), 30)
        self.wait_for("the Wayland socket", lambda: os.path.exists(os.path.join(self.runtime, display)))
        self.leave_overview()
        if self.tray:
            self.enable_tray()
        if self.xwayland:
            self.wait_for("XWayland", lambda: self.find_xwayland(shell.pid), 30)
            self.env["DISPLAY"], auth = self.find_xwayland(shell.pid)
            if auth:
                self.env["XAUTHORITY"] = auth

        self.spawn(["/usr/libexec/xdg-desktop-portal-gnome"])
        self.wait_for("the GNOME portal", lambda: self.has_name("org.freedesktop.impl.portal.desktop.gnome"))
        self.spawn(["/usr/libexec/xdg-desktop-portal"])
        self.wait_for("the desktop portal", lambda: self.has_name("org.freedesktop.portal.Desktop"))
        self.grant_screencast(TOKEN)
        self.grant_screencast(TOKEN2)
        self.env["LUMIVEX_TEST_SCREENCAST_TOKEN"] = TOKEN
        self.env["LUMIVEX_TEST_SCREENCAST_TOKEN2"] = TOKEN2
        self.env["LUMIVEX_TEST_SESSION_LOG"] = os.path.join(self.scratch, "session.log")

    @staticmethod
    def find_xwayland(shell):
        # The shell starts XWayland as its child: its command line names the display.
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/stat" % pid) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                    argv = cmdline.read().split(b"\0")
            except (OSError, ValueError, IndexError):
                continue
            if parent == shell and os.path.basename(argv[0]) == b"Xwayland" and len(argv) > 1:
                auth = argv[argv.index(b"-auth") + 1].decode() if b"-auth" in argv[:-1] else None
                return argv[1].decode(), auth
        return None

    def call(self, name, path, interface, method, arguments=None, reply=None):
        return self.connection.call_sync(name, path, interface, method, arguments,
                                         GLib.VariantType(reply) if reply else None,
                                         Gio.DBusCallFlags.NONE, 10000, None)

    def has_name(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def overview_active(self):
        value = self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")), "(v)")[0]
        return bool(value)

    def leave_overview(self):
        # The shell starts in the Overview; Escape through a remote-desktop session leaves it.
        service, base = "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"
        path = self.call(service, base, service, "CreateSession", None, "(o)")[0]
        self.call(service, path, service + ".Session", "Start")
        deadline = time.monotonic() + 15
        while self.overview_active():
            if time.monotonic() > deadline:
                self.fail("the shell stayed in the Overview")
            for pressed in (True, False):
                self.call(service, path, service + ".Session", "NotifyKeyboardKeysym",
                          GLib.Variant("(ub)", (0xff1b, pressed)))
            time.sleep(0.3)
        self.call(service, path, service + ".Session", "Stop")

    def enable_tray(self):
        # Whichever AppIndicator extension the shell has; it registers the notification area's
        # watcher (StatusNotifierWatcher) once enabled.
        folder = "/usr/share/gnome-shell/extensions"
        names = [n for n in os.listdir(folder) if "appindicator" in n.lower()] if os.path.isdir(folder) else []
        if not names:
            self.fail("no AppIndicator extension is installed")
        self.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions", "EnableExtension",
                  GLib.Variant("(s)", (names[0],)), "(b)")
        self.wait_for("the notification area", lambda: self.has_name("org.kde.StatusNotifierWatcher"), 20)

    def grant_screencast(self, token):
        now = int(time.time())
        data = GLib.Variant("(suv)", ("GNOME", 1, GLib.Variant(
            "(xxa(uuv))", (now, now, [(0, 1, GLib.Variant("s", "MetaVendor:MetaVirtualMonitor:0x00"))]))))
        self.call("org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
                  "org.freedesktop.impl.portal.PermissionStore", "Set",
                  GLib.Variant("(sbsa{sas}v)", ("screencast", True, token, {"": ["yes"]}, data)))

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        for process in self.processes:
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.log.close()
        if os.environ.get("LUMIVEX_KEEP_SESSION_LOG"):
            shutil.copy(os.path.join(self.scratch, "session.log"), os.environ["LUMIVEX_KEEP_SESSION_LOG"])
        shutil.rmtree(self.scratch, ignore_errors=True)


def main(argv):
    size, xwayland, tray = "1920x1080", False, False
    while len(argv) > 1 and argv[1].startswith("--"):
        if argv[1] == "--size" and len(argv) > 2:
            size = argv[2]
            argv = argv[:1] + argv[3:]
        elif argv[1] == "--xwayland":
            xwayland = True
            argv = argv[:1] + argv[2:]
        elif argv[1] == "--tray":
            tray = True
            argv = argv[:1] + argv[2:]
        else:
            break
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    session = Session(size, xwayland, tray)
    try:
        started = time.monotonic()
        session.start()
        sys.stderr.write("with_gnome.py: session ready in %.1f s\n" % (time.monotonic() - started))
        return subprocess.call(argv[1:], env=session.env)
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
