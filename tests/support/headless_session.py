"""What the headless compositor runners (with_kwin.py, with_sway.py) share: a scratch folder
with a runtime folder and home, a private session bus, the compositor started in its own process
group and waited for, the command run in the session and everything torn down afterwards."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Session:
    def __init__(self, name):
        self.name = name
        self.scratch = tempfile.mkdtemp(prefix="lumivex-%s-" % name)
        self.runtime = os.path.join(self.scratch, "runtime")
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.home, 0o700)
        self.env = dict(os.environ)
        for variable in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(variable, None)
        self.env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.home, XDG_SESSION_TYPE="wayland",
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"), LIBGL_ALWAYS_SOFTWARE="1")
        self.log_path = os.path.join(self.scratch, "%s.log" % name)
        self.log = open(self.log_path, "w")
        self.processes = []

    def start_bus(self):
        bus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1",
                                "--config-file=" + os.path.join(HERE, "private-bus.conf")],
                               env=self.env, stdout=subprocess.PIPE, stderr=self.log, start_new_session=True)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    def start_server(self, argv, env):
        server = subprocess.Popen(argv, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, start_new_session=True)
        self.processes.insert(0, server)
        return server

    def wait_for(self, server, ready, what):
        """Waits until ready() gives a true value (at most 20 s); None if the server died first."""
        started = time.monotonic()
        while True:
            value = ready()
            if value:
                time.sleep(0.3)  # the globals are announced once the socket is there
                sys.stderr.write("%s: session ready in %.1f s\n" % (what, time.monotonic() - started))
                return value
            if server.poll() is not None or time.monotonic() - started > 20:
                self.log.flush()
                sys.stderr.write("%s: the compositor did not start\n" % what)
                sys.stderr.write(open(self.log_path).read()[-4000:])
                return None
            time.sleep(0.05)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        self.log.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
