#!/usr/bin/python3
"""Runs a command inside a headless KWin Wayland session of its own.

usage: with_kwin.py COMMAND [ARGUMENTS...]

kwin_wayland (5.27) on a virtual 1920x1080 output with software rendering, a private runtime
folder, home and session bus. The command gets WAYLAND_DISPLAY and XDG_SESSION_TYPE=wayland.
KWin's binary carries a file capability (cap_sys_resource) that a sandbox may refuse, so a
copy of it, still named kwin_wayland, is run; KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 lets test
clients use the fake-input protocol. Everything is torn down when the command ends.
"""
import os
import shutil
import subprocess
import sys

from headless_session import Session


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    kwin = shutil.which("kwin_wayland")
    if not kwin:
        sys.stderr.write("with_kwin.py: kwin_wayland is not installed (scripts/setup installs it)\n")
        return 1
    session = Session("kwin")
    try:
        copy = os.path.join(session.scratch, "kwin_wayland")
        shutil.copy(kwin, copy)  # a plain copy carries no file capability
        session.env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1"
        session.start_bus()
        socket = "lumivex-kwin-%d" % os.getpid()
        server = session.start_server(
            [copy, "--virtual", "--width", "1920", "--height", "1080", "--socket", socket],
            dict(session.env, QT_QPA_PLATFORM="offscreen"))
        if not session.wait_for(server, lambda: os.path.exists(os.path.join(session.runtime, socket)),
                                "with_kwin.py"):
            return 1
        return subprocess.call(argv[1:], env=dict(session.env, WAYLAND_DISPLAY=socket))
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
