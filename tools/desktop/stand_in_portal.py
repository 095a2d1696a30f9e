"""A stand-in for the desktop's Settings portal on the session bus, for the
tests and the benchmarks: it owns org.freedesktop.portal.Desktop and answers
Read, ReadOne and ReadAll of org.freedesktop.portal.Settings (version 2) from
the settings it holds, which start as its arguments give them. Each line on its
standard input, "GROUP KEY VALUE" with the value in GVariant's text form, sets
one of them and signals SettingChanged; "forge GROUP KEY VALUE" has another
client of the bus send that signal instead, changing nothing; "signal TUPLE"
has the portal signal SettingChanged with the arguments of a GVariant tuple
of any types, changing nothing; "flood RATE SECONDS CHANGE;CHANGE..." signals
the changes ("GROUP KEY VALUE") one after the other, over and over, RATE a
second for SECONDS, then prints "flooded" and how many it sent. With --hold
it keeps the calls unanswered, as a portal that has to start first does,
until a line "answer" comes; with --fail N it answers the first N calls with
an error; with --groups N it gives N groups of its own more than asked in
every answer, as a portal that ignores the groups asked for may. It prints
"ready" once it owns the name, "answered" after each answer and "failed"
after each error.
    stand_in_portal.py [--hold] [--fail N] [--groups N] [GROUP KEY VALUE]..."""

import argparse
import sys
import time

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
XML = f"""<node><interface name="{INTERFACE}">
  <method name="ReadAll"><arg type="as" direction="in"/>
    <arg type="a{{sa{{sv}}}}" direction="out"/></method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>"""

parser = argparse.ArgumentParser()
parser.add_argument("--hold", action="store_true")
parser.add_argument("--fail", type=int, default=0)
parser.add_argument("--groups", type=int, default=0)
options, arguments = parser.parse_known_args()
held = [] if options.hold else None
failing = options.fail
extra = {f"org.example.group{i}": {"key": GLib.Variant("s", "x" * 64)}
         for i in range(options.groups)}
settings = {}
for i in range(0, len(arguments) - 2, 3):
    group, key, value = arguments[i:i + 3]
    settings.setdefault(group, {})[key] = GLib.Variant.parse(None, value, None, None)


def wanted(group, patterns):
    """Whether ReadAll's namespaces take the group: an empty list takes all,
    and a pattern ending in * takes every group it begins."""
    return not patterns or any(
        group == p or (p.endswith("*") and group.startswith(p[:-1])) for p in patterns)


def answer(invocation, method, parameters):
    global failing
    if failing > 0:
        failing -= 1
        invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", "Failed on purpose")
        print("failed", flush=True)
        return
    if method == "ReadAll":
        [patterns] = parameters.unpack()
        chosen = {group: values for group, values in settings.items() if wanted(group, patterns)}
        chosen.update(extra)
        invocation.return_value(GLib.Variant("(a{sa{sv}})", (chosen,)))
    else:
        group, key = parameters.unpack()
        if key in settings.get(group, {}):
            invocation.return_value(GLib.Variant("(v)", (settings[group][key],)))
        else:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found")
    print("answered", flush=True)


def call(connection, sender, path, interface, method, parameters, invocation):
    if held is not None:
        held.append((invocation, method, parameters))
    else:
        answer(invocation, method, parameters)


def get_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 2)


def read_line(channel, condition, connection):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    if line.strip() == "answer":
        while held:
            answer(*held.pop(0))
        return True
    words = line.split()
    if words[:1] == ["signal"]:
        connection.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                               GLib.Variant.parse(None, line.strip()[len("signal "):], None, None))
        return True
    if words[:1] == ["flood"]:
        _, rate, seconds, changes = line.strip().split(" ", 3)
        flood(connection, int(rate), float(seconds),
              [change.split(" ", 2) for change in changes.split(";")])
        return True
    forged = words[:1] == ["forge"]
    group, key, text = line.strip().split(" ", 3)[1:] if forged else line.strip().split(" ", 2)
    value = GLib.Variant.parse(None, text, None, None)
    if forged:
        # Another client of the bus, not the portal, says the setting changed.
        connection = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    else:
        settings.setdefault(group, {})[key] = value
    connection.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                           GLib.Variant("(ssv)", (group, key, value)))
    if forged:
        connection.flush_sync(None)
        connection.close_sync(None)
    return True


def flood(connection, rate, seconds, changes):
    """Signals the changes over and over at rate a second, in batches every 10 ms."""
    start, sent = time.monotonic(), 0
    changes = [(group, key, GLib.Variant.parse(None, text, None, None))
               for group, key, text in changes]

    def batch():
        nonlocal sent
        elapsed = time.monotonic() - start
        due = min(int(elapsed * rate), int(seconds * rate))
        while sent < due:
            group, key, value = changes[sent % len(changes)]
            settings.setdefault(group, {})[key] = value
            connection.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                                   GLib.Variant("(ssv)", (group, key, value)))
            sent += 1
        if elapsed < seconds:
            return True
        connection.flush_sync(None)
        print("flooded", sent, flush=True)
        return False

    GLib.timeout_add(10, batch)


def acquired(connection, name):
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IO_IN | GLib.IO_HUP, read_line, connection)
    print("ready", flush=True)


def bus_acquired(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object(PATH, info, call, get_property, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, bus_acquired, acquired, lambda *_: loop.quit())
loop.run()
