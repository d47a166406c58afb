#!/usr/bin/python3
"""Runs a command inside a headless sway (wlroots) session of its own.

usage: with_sway.py COMMAND [ARGUMENTS...]

sway (1.7) on wlroots' headless back-end with its pixman renderer, one 1920x1080 output, no
XWayland, a private runtime folder, home and session bus. It offers what wlroots desktops offer
and GNOME and KDE do not, such as the foreign-toplevel window list. sway refuses to run as root,
so as root it runs as nobody, in a runtime folder of its own; the command, run as the caller, gets
the compositor's socket as an absolute WAYLAND_DISPLAY, SWAYSOCK for swaymsg and
XDG_SESSION_TYPE=wayland.
"""
import glob
import os
import shutil
import subprocess
import sys

from headless_session import Session

CONFIG = """output HEADLESS-1 resolution 1920x1080 position 0 0
xwayland disable
"""


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    sway = shutil.which("sway")
    if not sway:
        sys.stderr.write("with_sway.py: sway is not installed (scripts/setup installs it)\n")
        return 1
    session = Session("sway")
    try:
        config = os.path.join(session.scratch, "config")
        with open(config, "w") as file:
            file.write(CONFIG)
        sway_runtime = os.path.join(session.scratch, "sway-runtime")
        os.mkdir(sway_runtime, 0o700)
        command = [sway, "--config", config]
        if os.geteuid() == 0:
            os.chown(sway_runtime, 65534, 65534)
            os.chmod(session.scratch, 0o755)
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
        session.start_bus()
        server = session.start_server(command, dict(
            session.env, XDG_RUNTIME_DIR=sway_runtime, HOME=sway_runtime, WLR_BACKENDS="headless",
            WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1"))

        def socket():
            found = [path for path in glob.glob(os.path.join(sway_runtime, "wayland-*"))
                     if not path.endswith(".lock")]
            return found[0] if found else None
        path = session.wait_for(server, socket, "with_sway.py")
        if not path:
            return 1
        ipc = glob.glob(os.path.join(sway_runtime, "sway-ipc.*.sock"))
        return subprocess.call(argv[1:], env=dict(session.env, WAYLAND_DISPLAY=path,
                                                  SWAYSOCK=ipc[0] if ipc else ""))
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
