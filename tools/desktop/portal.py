"""The desktop's Settings portal on a test session's bus, for the tests and the
benchmarks: Debian's own, which publishes GNOME's settings from a dconf
database of the session's own, and a stand-in of the tests' own
(stand_in_portal.py) for the keys Debian's does not publish and for a portal
that misbehaves; and a session bus that says nothing until it is told to."""

import os
import queue
import socket
import subprocess
import sys
import tempfile
import threading
import time

import programs

APPEARANCE = "org.freedesktop.appearance"
GNOME = "org.gnome.desktop.interface"
GNOME_ACCESSIBILITY = "org.gnome.desktop.a11y.interface"
STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stand_in_portal.py")


def gsettings_environment(session):
    """Where the session keeps its dconf database: never the user's own."""
    config = os.path.join(session.runtime, "config")
    os.makedirs(config, exist_ok=True)
    return dict(os.environ, XDG_CONFIG_HOME=config)


def use_gnome_portal(session):
    """Lets the session's bus start Debian's portal with its GTK backend when it
    is first asked, as on a GNOME desktop. The backend is a GTK program on the
    session's display; the program under test is told nothing of GNOME."""
    environment = gsettings_environment(session)
    programs.run(["dbus-update-activation-environment", "DISPLAY", "XDG_RUNTIME_DIR",
                  "XDG_CURRENT_DESKTOP=GNOME", "XDG_CONFIG_HOME=" + environment["XDG_CONFIG_HOME"]],
                 check=True, timeout=30, env=environment)


def set_gnome(session, schema, key, value=None):
    """Sets one of GNOME's settings in the session's database, as its settings
    panel does, or with no value puts it back to its default."""
    command = ["set", schema, key, value] if value is not None else ["reset", schema, key]
    programs.run(["gsettings", *command], check=True, timeout=30,
                 env=gsettings_environment(session))


def set_gnome_animations(session, enabled):
    """What GNOME's settings panel sets when reduced animation is turned on or off."""
    set_gnome(session, GNOME, "enable-animations", "true" if enabled else "false")


class StandInPortal:
    """The stand-in portal, holding settings given as (group, key, value) with the
    value in GVariant's text form ("uint32 1", "false"). With hold, it answers
    no call until answer(); it answers the first fail calls with an error, and
    gives groups groups more than asked in every answer. It owns the portal's
    name on the session bus until it is closed."""

    def __init__(self, settings=(), hold=False, fail=0, groups=0):
        command = [sys.executable, STAND_IN] + (["--hold"] if hold else [])
        command += ["--fail", str(fail), "--groups", str(groups)]
        for setting in settings:
            command += setting
        self.process = programs.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True)
        # Its lines as they come, read on a thread of their own: a pipe read
        # through Python's buffer may hold a line that select() on the pipe
        # no longer sees, as when the program asks the moment the name is taken.
        self.lines = queue.Queue()
        threading.Thread(target=self.read_lines, daemon=True).start()
        if self.line(30) != "ready":
            self.close()
            raise RuntimeError("the stand-in portal did not start")

    def read_lines(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def line(self, timeout):
        """The next line the stand-in prints; none at its end or after timeout seconds."""
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def write(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def set(self, group, key, value):
        """Changes a setting, which the portal signals."""
        self.write(f"{group} {key} {value}")

    def forge(self, group, key, value):
        """Has another client of the bus signal a change the portal did not make."""
        self.write(f"forge {group} {key} {value}")

    def signal(self, arguments):
        """Has the portal signal SettingChanged with arguments of any type, in
        GVariant's text form of a tuple, changing nothing it holds."""
        self.write(f"signal {arguments}")

    def flood(self, rate, seconds, changes):
        """Has the portal signal changes, a list of (group, key, value), one
        after the other over and over, rate a second for some seconds; the
        last one sent is what it holds at the end."""
        self.write(f"flood {rate} {seconds} " + ";".join(" ".join(c) for c in changes))

    def answer(self):
        """Answers the calls held until now."""
        self.write("answer")

    def answered(self, timeout):
        """Whether a call is answered within timeout seconds."""
        end = time.monotonic() + timeout
        while (left := end - time.monotonic()) > 0:
            line = self.line(left)
            if line is None:
                return False
            if line == "answered":
                return True
        return False

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)


def bus_socket(address):
    """The socket of a bus's unix: address, "\0" first for an abstract one."""
    for part in address.split(";"):
        if part.startswith("unix:"):
            for pair in part[5:].split(","):
                key, _, value = pair.partition("=")
                if key == "path":
                    return value
                if key == "abstract":
                    return "\0" + value
    raise ValueError(f"no unix socket in {address}")


class SilentBus:
    """A session bus that accepts every connection and says nothing, as a hung
    or stopped dbus-daemon does, until speak(): from then on it passes every
    connection, those it held too, through to the session's real bus."""

    def __init__(self, folder):
        self.path = tempfile.mktemp(prefix="silent-bus-", dir=folder)
        self.address = "unix:path=" + self.path
        self.real = bus_socket(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(16)
        self.lock = threading.Lock()
        self.held, self.speaking, self.sockets = [], False, [self.server]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            with self.lock:
                self.sockets.append(client)
                if not self.speaking:
                    self.held.append(client)
                    continue
            self.relay(client)

    def relay(self, client):
        bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        bus.connect(self.real)
        with self.lock:
            self.sockets.append(bus)
        for source, target in ((client, bus), (bus, client)):
            threading.Thread(target=self.pump, args=(source, target), daemon=True).start()

    @staticmethod
    def pump(source, target):
        try:
            while data := source.recv(65536):
                target.sendall(data)
        except OSError:
            pass
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def speak(self):
        with self.lock:
            self.speaking = True
            held, self.held = self.held, []
        for client in held:
            self.relay(client)

    def close(self):
        with self.lock:
            for end in self.sockets:
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                end.close()
        if os.path.exists(self.path):
            os.unlink(self.path)
