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
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    kwin = shutil.which("kwin_wayland")
    if not kwin:
        sys.stderr.write("with_kwin.py: kwin_wayland is not installed (scripts/setup installs it)\n")
        return 1
    scratch = tempfile.mkdtemp(prefix="lumivex-kwin-")
    runtime, home = os.path.join(scratch, "runtime"), os.path.join(scratch, "home")
    os.mkdir(runtime, 0o700)
    os.mkdir(home, 0o700)
    copy = os.path.join(scratch, "kwin_wayland")
    shutil.copy(kwin, copy)  # a plain copy carries no file capability
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    socket = "lumivex-kwin-%d" % os.getpid()
    env.update(XDG_RUNTIME_DIR=runtime, HOME=home, XDG_SESSION_TYPE="wayland",
               XDG_CONFIG_HOME=os.path.join(home, ".config"), KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
               QT_QPA_PLATFORM="offscreen", LIBGL_ALWAYS_SOFTWARE="1")
    log = open(os.path.join(scratch, "kwin.log"), "w")
    bus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1",
                            "--config-file=" + os.path.join(HERE, "private-bus.conf")],
                           env=env, stdout=subprocess.PIPE, stderr=log, start_new_session=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
    server = subprocess.Popen([copy, "--virtual", "--width", "1920", "--height", "1080", "--socket", socket],
                              env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                              start_new_session=True)
    status = 1
    try:
        started = time.monotonic()
        while not os.path.exists(os.path.join(runtime, socket)):
            if server.poll() is not None or time.monotonic() - started > 20:
                log.flush()
                sys.stderr.write("with_kwin.py: kwin_wayland did not start\n")
                sys.stderr.write(open(os.path.join(scratch, "kwin.log")).read()[-4000:])
                return 1
            time.sleep(0.05)
        time.sleep(0.3)  # its globals are announced once the socket is there
        sys.stderr.write("with_kwin.py: session ready in %.1f s\n" % (time.monotonic() - started))
        env["WAYLAND_DISPLAY"] = socket
        env.pop("QT_QPA_PLATFORM")
        status = subprocess.call(argv[1:], env=env)
    finally:
        for process in (server, bus):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        log.close()
        shutil.rmtree(scratch, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
