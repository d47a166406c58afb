#!/usr/bin/python3
"""A stand-in desktop portal offering ScreenCast on the session bus, for the paths a real desktop
only takes on a bad day.

usage: fake_portal.py [--start-answer N|never] [--inhibit-answer N] [--version V] [--close-session-after MS]

Start is answered with N (0 granted, 1 refused by the user, 2 failed; never: the desktop's dialog
waits for a user who is not there), and so is Inhibit with
its own N ("Inhibit flags=8 reason=..." is printed, "Close" with the request's path when it
ends); a granted session gets a
stream of node 42 and a PipeWire connection that leads nowhere. Every call is printed on standard
output ("SelectSources restore_token=...", "Start", "Close ..."), and "ready" once the name is
owned. With --close-session-after, a granted session is closed by the "desktop" (its Closed
signal, as when the user stops sharing) MS milliseconds after Start was answered.
"""
import socket
import sys
import uuid

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACES = """
<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectSources"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="OpenPipeWireRemote"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="h" direction="out"/></method>
    <property name="version" type="u" access="read"/>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
  <interface name="org.freedesktop.portal.Inhibit">
    <method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Portal:
    def __init__(self, start_answer, version, inhibit_answer=0, close_after=None):
        self.start_answer = start_answer
        self.close_after = close_after
        self.inhibit_answer = inhibit_answer
        self.version = version
        self.info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
        self.sessions = 0
        self.keep = []

    def request_path(self, sender, options):
        token = options.get("handle_token", "t")
        return "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)

    def answer_later(self, connection, sender, path, code, results):
        def emit():
            connection.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                                   GLib.Variant("(ua{sv})", (code, results)))
            return False
        GLib.timeout_add(20, emit)

    def method(self, connection, sender, path, interface, name, parameters, invocation):
        if interface in ("org.freedesktop.portal.Session", "org.freedesktop.portal.Request"):
            say("Close " + path)
            invocation.return_value(None)
            return
        args = parameters.unpack()
        if name == "Inhibit":
            say("Inhibit flags=%d reason=%s" % (args[1], args[2].get("reason", "")))
            request = self.request_path(sender, args[2])
            self.register(connection, request, "org.freedesktop.portal.Request")
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.answer_later(connection, sender, request, self.inhibit_answer, {})
            return
        if name == "CreateSession":
            self.sessions += 1
            request = self.request_path(sender, args[0])
            session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), args[0].get("session_handle_token"))
            self.register(connection, session, "org.freedesktop.portal.Session")
            say("CreateSession")
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.answer_later(connection, sender, request, 0, {"session_handle": GLib.Variant("s", session)})
        elif name == "SelectSources":
            options = args[1]
            say("SelectSources restore_token=%s persist_mode=%s types=%s cursor_mode=%s" % (
                options.get("restore_token", ""), options.get("persist_mode", ""), options.get("types", ""),
                options.get("cursor_mode", "")))
            token = options.get("restore_token")
            if token is not None:
                try:
                    uuid.UUID(token)
                except ValueError:  # as the real one answers
                    invocation.return_dbus_error("org.freedesktop.portal.Error.InvalidArgument",
                                                 "Restore token is not a valid UUID string")
                    return
            request = self.request_path(sender, options)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.answer_later(connection, sender, request, 0, {})
        elif name == "Start":
            say("Start")
            request = self.request_path(sender, args[2])
            self.register(connection, request, "org.freedesktop.portal.Request")  # the dialog can be withdrawn
            invocation.return_value(GLib.Variant("(o)", (request,)))
            results = {}
            if self.start_answer is None:
                return
            if self.start_answer == 0:
                stream = (42, {"position": GLib.Variant("(ii)", (0, 0)), "size": GLib.Variant("(ii)", (640, 480))})
                results = {"streams": GLib.Variant("a(ua{sv})", [stream]),
                           "restore_token": GLib.Variant("s", str(uuid.uuid4()))}
            self.answer_later(connection, sender, request, self.start_answer, results)
            if self.start_answer == 0 and self.close_after is not None:
                def close():
                    say("Closed " + args[0])
                    connection.emit_signal(sender, args[0], "org.freedesktop.portal.Session", "Closed",
                                           GLib.Variant("(a{sv})", ({},)))
                    return False
                GLib.timeout_add(self.close_after, close)
        elif name == "OpenPipeWireRemote":
            say("OpenPipeWireRemote")
            ours, theirs = socket.socketpair()
            self.keep.append(ours)  # a connection nobody serves
            fds = Gio.UnixFDList.new()
            index = fds.append(theirs.fileno())
            theirs.close()
            invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (index,)), fds)

    def get_property(self, connection, sender, path, interface, name):
        if interface == "org.freedesktop.portal.Inhibit":
            return GLib.Variant("u", 3)
        return GLib.Variant("u", {"version": self.version, "AvailableSourceTypes": 7,
                                  "AvailableCursorModes": 7}[name])

    def register(self, connection, path, interface):
        connection.register_object(path, self.info.lookup_interface(interface), self.method, self.get_property, None)


def main(argv):
    start_answer, inhibit_answer, version, close_after = 0, 0, 4, None
    i = 1
    while i < len(argv):
        if argv[i] == "--start-answer":
            start_answer = None if argv[i + 1] == "never" else int(argv[i + 1])
            i += 2
        elif argv[i] == "--inhibit-answer":
            inhibit_answer = int(argv[i + 1])
            i += 2
        elif argv[i] == "--close-session-after":
            close_after = int(argv[i + 1])
            i += 2
        elif argv[i] == "--version":
            version = int(argv[i + 1])
            i += 2
        else:
            sys.stderr.write(__doc__)
            return 2
    portal = Portal(start_answer, version, inhibit_answer, close_after)
    loop = GLib.MainLoop()

    def acquired(connection, name):
        say("ready")

    def bus_acquired(connection, name):
        portal.register(connection, PATH, "org.freedesktop.portal.ScreenCast")
        portal.register(connection, PATH, "org.freedesktop.portal.Inhibit")

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                     bus_acquired, acquired, lambda *a: loop.quit())
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
