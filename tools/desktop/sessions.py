"""The desktops the end-to-end tests and the benchmarks run the program under,
started headless as a real session starts them: GNOME Shell and KWin, each on
Wayland or on X11 (under Xvfb), and Weston's headless compositor. Each session
has a runtime folder, a home, a D-Bus session and displays of its own, so that
sessions run side by side and nothing of the machine's own desktop leaks in;
GNOME Shell is given a system bus of its own too.

One class a kind of session, named in KINDS and chosen once: each is read and
driven the way its display server and compositor allow. On X11 every desktop
is driven as any X client is (xdotool, window properties, import: X11Driver);
on Wayland natively, through what the compositor itself offers: GNOME Shell's
Eval and screenshots (a local extension switches it to the mode that lets a
test call them) and its virtual input devices; KWin's scripting, its
screenshots and a fake-input helper; Weston's debugging interfaces, its scene
graph and its screenshooter."""

import contextlib
import json
import re
import os
import shutil
import subprocess
import sys
import tempfile

from gi.repository import Gio, GLib

import desktop as dt
import programs

EXTENSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shell-extension")
EXTENSION_UUID = "unsafe-mode@typewriter.tests"
# The helper that types and clicks under KWin on Wayland.
FAKE_INPUT = [os.path.realpath(sys.executable),
              os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_input.py")]
# The variables that services the session bus starts need from the session:
# the desktop's portal backends among them.
SESSION_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                     "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "XDG_RUNTIME_DIR", "HOME",
                     "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                     "KDE_FULL_SESSION", "KDE_SESSION_VERSION")
# A system bus that lets anyone own and call anything: no service of the
# machine's is on it, and the session asks it only for what it can do without.
SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""
# GNOME Shell's virtual keyboard and pointer for the tests, made once: what they
# type and click comes to the windows as a keyboard's and a mouse's input does.
INPUT_DEVICES = """
    if (!global.typewriterKeyboard) {
        const seat = imports.gi.Clutter.get_default_backend().get_default_seat();
        global.typewriterKeyboard = seat.create_virtual_device(
            imports.gi.Clutter.InputDeviceType.KEYBOARD_DEVICE);
        global.typewriterPointer = seat.create_virtual_device(
            imports.gi.Clutter.InputDeviceType.POINTER_DEVICE);
    }"""
# Where the pointer rests when no test moves it: on the top bar's empty middle.
POINTER_REST = (900, 12)
# xdotool's names of modifiers, as X keysyms.
MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L",
             "super": "Super_L"}


def bus_call(connection, service, path, interface, method, arguments=None, reply=None,
             timeout=30, fds=None):
    """Calls a method over D-Bus; returns its reply as Python values."""
    if fds is not None:
        result, _ = connection.call_with_unix_fd_list_sync(
            service, path, interface, method, arguments,
            GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, timeout * 1000,
            fds, None)
    else:
        result = connection.call_sync(service, path, interface, method, arguments,
                                      GLib.VariantType(reply) if reply else None,
                                      Gio.DBusCallFlags.NONE, timeout * 1000, None)
    return result.unpack() if result is not None else None


def key_strokes(keys):
    """xdotool's key names ("alt+e", "Return") as strokes: each a list of X
    keysym names, the modifiers first, pressed in order and let go in reverse."""
    return [[MODIFIERS.get(part.lower(), part) for part in stroke.split("+")] for stroke in keys]


class DesktopSession(dt.Session):
    """What every session here has: a home, settings and a runtime folder of its
    own, a D-Bus session whose services (the desktop's portal among them) are
    started with the session's variables, a compositor whose output goes to the
    session's log, and the environment the program is started in (this
    process's, changed as the session's). A kind of session says what it needs
    and does at each step of the start, in the order start() takes them."""

    # The desktop's name, as XDG_CURRENT_DESKTOP gives it; none for Weston.
    desktop = None
    wayland = True
    screen = (1280, 800)
    # The programs of tools/programs.tsv that the session starts: checked first,
    # so that a missing optional desktop skips the tests before anything starts.
    needs = ()

    def __init__(self):
        programs.require(*self.needs)
        super().__init__(f"typewriter-{self.name.lower()}-")
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    @property
    def name(self):
        return type(self).__name__

    def start(self):
        self.home = os.path.join(self.runtime, "home")
        folders = {"XDG_CONFIG_HOME": ".config", "XDG_DATA_HOME": ".local/share",
                   "XDG_CACHE_HOME": ".cache", "XDG_STATE_HOME": ".local/state"}
        for folder in folders.values():
            os.makedirs(os.path.join(self.home, folder))
        os.environ.update({name: os.path.join(self.home, folder) for name, folder in folders.items()})
        os.environ.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_SESSION_TYPE": "wayland" if self.wayland else "x11",
            "QT_QPA_PLATFORM": "wayland" if self.wayland else "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR",
                     "QT_WAYLAND_DISABLE_WINDOWDECORATION", "DBUS_SYSTEM_BUS_ADDRESS"):
            os.environ.pop(name, None)
        self.log = open(os.path.join(self.runtime, "compositor.log"), "w+")
        self.before_bus()
        self.start_bus()
        self.after_bus()
        self.bus = Gio.DBusConnection.new_for_address_sync(
            os.environ["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.start_display()
        self.compositor = programs.Popen(self.compositor_command(),
                                         env=self.compositor_environment(), stdout=self.log,
                                         stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(self.compositor)
        if not dt.wait_for(self.compositor_up, 180, 0.2):
            raise RuntimeError(f"{self.name} did not start: {self.log_text()}")
        self.after_up()
        # As a session's start does once its display is up: the portal and its
        # backends, started by the bus, find the compositor.
        programs.run(["dbus-update-activation-environment",
                      *[name for name in SESSION_VARIABLES if name in os.environ]],
                     check=True, timeout=30)

    # The steps of the start, which a kind of session fills in.

    def before_bus(self):
        """Writes what the session reads from its home and its environment
        before its bus starts."""

    def after_bus(self):
        """Sets what the session reads through its bus before the compositor starts."""

    def start_display(self):
        """Starts the display server that the compositor runs on, if it needs one."""

    def compositor_command(self):
        raise NotImplementedError

    def compositor_environment(self):
        return dict(os.environ)

    def is_up(self):
        """Whether the desktop is up as the tests need it; asked until it is."""
        raise NotImplementedError

    def after_up(self):
        """Sets the desktop up as the tests need it once it runs."""

    def compositor_up(self):
        if self.compositor.poll() is not None:
            raise RuntimeError(f"{self.name}'s compositor ended ({self.compositor.returncode}): "
                               f"{self.log_text()}")
        return self.is_up()

    def log_text(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-3000:]

    def close(self):
        dt.forget_connection(getattr(self, "display", None))
        super().close()
        if getattr(self, "log", None):
            self.log.close()

    # Reading and driving: each kind of session has its own windows(), key(),
    # click(), activate() and screenshot().

    def toplevels(self, pid):
        """The process's windows on the screen: each a dict of its title, its
        frame's left, top, width and height, whether it is the active one where
        the desktop tells, and the desktop's id of it."""
        return [window for window in self.windows(pid) if window["pid"] == pid]

    def colours(self, crop=None):
        """How many pixels of each colour, as 'rrggbb', the screen (or a part
        of it, (left, top, width, height)) shows."""
        path = os.path.join(self.runtime, "colours.png")
        with contextlib.suppress(FileNotFoundError):
            os.unlink(path)
        self.screenshot(path)
        if not os.path.exists(path):
            return {}
        command = ["convert", path]
        if crop:
            left, top, width, height = crop
            command += ["-crop", f"{width}x{height}+{left}+{top}", "+repage"]
        out = dt.run(*command, "-depth", "8", "-format", "%c", "histogram:info:-")
        return {colour.lower(): int(count)
                for count, colour in re.findall(r"(\d+):[^#]*#([0-9A-Fa-f]{6})", out)}


class X11Driver:
    """A desktop on X11, under Xvfb: read and driven as any X client does it.
    Put first among a session's bases, before its desktop's."""

    wayland = False

    def start_display(self):
        xvfb, display = dt.start_xvfb(f"{self.screen[0]}x{self.screen[1]}x24")
        self.processes.append(xvfb)
        os.environ["DISPLAY"] = self.display = display

    def is_up(self):
        return super().is_up() and "window id" in dt.run("xprop", "-root",
                                                         "_NET_SUPPORTING_WM_CHECK")

    def windows(self, pid):
        """The process's visible windows."""
        active = dt.active_window()
        found = []
        for window in dt.windows_of(pid):
            title = dt.unless_gone(lambda: dt.title(window))
            frame = dt.unless_gone(lambda: dt.frame_geometry(window))
            if title is not None and frame is not None:
                found.append({"title": title, "frame": frame, "active": window == active,
                              "id": window, "pid": pid})
        return found

    def activate(self, window):
        """Makes one of toplevels' windows the active one, as a click on it does."""
        return dt.activate(window["id"])

    def key(self, *keys):
        """Presses keys, xdotool's names, as the keyboard does."""
        dt.key(*keys)

    def click(self, x, y):
        dt.click(x, y)

    def screenshot(self, path):
        dt.screenshot(path)


class GnomeShell(DesktopSession):
    """What GNOME Shell's sessions share, on Wayland and on X11: its settings,
    its extension, a system bus of its own, and its JavaScript."""

    desktop = "GNOME"
    needs = ("gnome-shell",)

    def before_bus(self):
        os.environ.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome",
                           "DESKTOP_SESSION": "gnome"})
        # The extension is installed as the system's, not the user's: the
        # shell looks for updates of a user's extensions on the network.
        self.data = os.path.join(self.runtime, "share")
        shutil.copytree(EXTENSION, os.path.join(self.data, "gnome-shell", "extensions",
                                                EXTENSION_UUID))
        folder = os.path.join(self.runtime, "system-bus")
        os.mkdir(folder)
        config = os.path.join(self.runtime, "system-bus.conf")
        with open(config, "w") as file:
            file.write(SYSTEM_BUS_CONFIG.format(folder=folder))
        system = programs.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                                 "--print-address"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(system)
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = system.stdout.readline().strip()

    def after_bus(self):
        # The shell's own settings, as a user who has seen the welcome tour and
        # turned the tests' extension on has them.
        for schema, key, value in (
                ("org.gnome.shell", "enabled-extensions", f"['{EXTENSION_UUID}']"),
                ("org.gnome.shell", "welcome-dialog-last-shown-version", "'999'"),
                # Without banners: the shell's note of its unsafe mode would
                # lie over the windows the tests read.
                ("org.gnome.desktop.notifications", "show-banners", "false")):
            self.set_setting(schema, key, value)

    def compositor_environment(self):
        folders = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
        return dict(os.environ, XDG_DATA_DIRS=f"{self.data}:{folders}")

    def is_up(self):
        if self.eval("Main.layoutManager._startingUp === false") is not True:
            return False
        # A session starts in the overview; the tests work on the desktop.
        self.eval("Main.overview.hide(); true")
        return bool(self.eval("!Main.overview.visible"))

    def after_up(self):
        # The shell holds its animations still where its rendering has no
        # hardware acceleration, as here, and the desktop then tells programs
        # to hold theirs still. The session starts as a machine with
        # acceleration has it; animations_inhibited brings the other back.
        self.animations_inhibited(False)

    def animations_inhibited(self, inhibited):
        """Holds the shell's animations still, as it does by itself without
        hardware acceleration, or lets them go again."""
        call = "inhibit_animations" if inhibited else "uninhibit_animations"
        if self.eval(f"imports.gi.St.Settings.get().{call}(); "
                     "imports.gi.St.Settings.get().enable_animations") is inhibited:
            raise RuntimeError(f"GNOME Shell did not {call.replace('_', ' ')}")

    def eval(self, code):
        """What GNOME Shell's JavaScript code gives, through JSON; None when the
        shell cannot evaluate it (yet)."""
        try:
            success, out = bus_call(self.bus, "org.gnome.Shell", "/org/gnome/Shell",
                                    "org.gnome.Shell", "Eval", GLib.Variant("(s)", (code,)),
                                    "(bs)")
        except GLib.Error:
            return None
        if not success:
            return None
        return json.loads(out) if out else None

    def set_setting(self, schema, key, value):
        """Sets one of the desktop's settings as the user's Settings would."""
        programs.run(["gsettings", "set", schema, key, value], check=True, timeout=60)


class GnomeWayland(GnomeShell):
    """GNOME Shell natively on Wayland: headless, one virtual monitor, with
    Xwayland; driven through its virtual keyboard and pointer."""

    def before_bus(self):
        super().before_bus()
        os.environ["WAYLAND_DISPLAY"] = f"typewriter-gnome-{os.getpid()}"

    def compositor_command(self):
        return ["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                f"{self.screen[0]}x{self.screen[1]}", "--wayland-display",
                os.environ["WAYLAND_DISPLAY"]]

    def is_up(self):
        return super().is_up() and self.input_ready()

    def input_ready(self):
        """Makes the shell's virtual keyboard and pointer; whether both are
        heard. A new device's first events can be lost while the shell adds it:
        the keyboard is heard once a Shift it holds shows in the seat's
        modifiers, the pointer once it has moved the pointer."""
        self.eval(f"""{INPUT_DEVICES}; true""")
        shift = "(global.get_pointer()[2] & imports.gi.Clutter.ModifierType.SHIFT_MASK) != 0"
        for pressed in (True, False):
            state = "PRESSED" if pressed else "RELEASED"
            self.eval(f"""{INPUT_DEVICES}; global.typewriterKeyboard.notify_keyval(
                imports.gi.GLib.get_monotonic_time(), imports.gi.Clutter.KEY_Shift_L,
                imports.gi.Clutter.KeyState.{state}); true""")
            if not dt.wait_for(lambda: self.eval(shift) is pressed, 2):
                return False
        self.move_pointer(*POINTER_REST)
        return dt.wait_for(lambda: self.eval("global.get_pointer().slice(0, 2)") == list(POINTER_REST), 2)

    def move_pointer(self, x, y):
        self.eval(f"""{INPUT_DEVICES}; global.typewriterPointer.notify_absolute_motion(
            imports.gi.GLib.get_monotonic_time(), {x}, {y}); true""")

    def windows(self, pid=None):
        """Every window the shell manages: title, pid, frame, whether it has
        the focus, and the shell's id of it."""
        return self.eval("""global.get_window_actors().map(actor => {
            const w = actor.meta_window, r = w.get_frame_rect();
            return {title: w.get_title(), pid: w.get_pid(), frame: [r.x, r.y, r.width, r.height],
                    active: w.has_focus(), id: w.get_id(), type: w.get_window_type(),
                    attention: w.demands_attention};
        })""") or []

    def notifications(self):
        """The notices in the shell's message list: each the heading the
        shell names its program by and the line below it."""
        return self.eval("""Main.messageTray.getSources().flatMap(source =>
            source.notifications.map(n => ({title: n.title, body: n.bannerBodyText})))""") or []

    def activate(self, window):
        self.eval(f"""global.get_window_actors().map(a => a.meta_window)
            .filter(w => w.get_id() == {window['id']})
            .forEach(w => w.activate(global.get_current_time())); true""")
        return dt.wait_for(lambda: any(w["active"] for w in self.windows()
                                       if w["id"] == window["id"]), 30)

    def move(self, window, x, y):
        """Moves one of toplevels' windows, its frame's top left corner to x, y,
        as a drag of its title bar does."""
        self.eval(f"""global.get_window_actors().map(a => a.meta_window)
            .filter(w => w.get_id() == {window['id']})
            .forEach(w => w.move_frame(true, {x}, {y})); true""")
        return dt.wait_for(lambda: [w["frame"][:2] for w in self.windows()
                                    if w["id"] == window["id"]] == [[x, y]], 30)

    def key(self, *keys):
        strokes = json.dumps(key_strokes(keys))
        code = f"""
            {INPUT_DEVICES};
            const Clutter = imports.gi.Clutter, GLib = imports.gi.GLib;
            const keyboard = global.typewriterKeyboard;
            for (const stroke of {strokes}) {{
                const keyvals = stroke.map(name => Clutter['KEY_' + name]);
                if (keyvals.includes(undefined))
                    throw new Error('no such key: ' + stroke);
                for (const keyval of keyvals)
                    keyboard.notify_keyval(GLib.get_monotonic_time(), keyval, Clutter.KeyState.PRESSED);
                for (const keyval of keyvals.reverse())
                    keyboard.notify_keyval(GLib.get_monotonic_time(), keyval, Clutter.KeyState.RELEASED);
            }}
            true"""
        if self.eval(code) is not True:
            raise RuntimeError(f"GNOME Shell did not type {keys}")

    def click(self, x, y):
        code = f"""
            {INPUT_DEVICES};
            const Clutter = imports.gi.Clutter, GLib = imports.gi.GLib;
            const pointer = global.typewriterPointer;
            pointer.notify_absolute_motion(GLib.get_monotonic_time(), {x}, {y});
            pointer.notify_button(GLib.get_monotonic_time(), Clutter.BUTTON_PRIMARY,
                                  Clutter.ButtonState.PRESSED);
            pointer.notify_button(GLib.get_monotonic_time(), Clutter.BUTTON_PRIMARY,
                                  Clutter.ButtonState.RELEASED);
            true"""
        if self.eval(code) is not True:
            raise RuntimeError(f"GNOME Shell did not click at {x}, {y}")

    def screenshot(self, path):
        bus_call(self.bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                 "org.gnome.Shell.Screenshot", "Screenshot",
                 GLib.Variant("(bbs)", (False, False, path)), "(bs)")


class GnomeX11(X11Driver, GnomeShell):
    """GNOME Shell as the window manager and compositor of an Xvfb screen."""

    def compositor_command(self):
        return ["gnome-shell", "--x11", "--replace", "--sm-disable"]


class KWin(DesktopSession):
    """What KWin's sessions share, on Wayland and on X11: Plasma's environment
    and KWin's scripting, whose scripts print to the session's log."""

    desktop = "KDE"

    def before_bus(self):
        os.environ.update({"XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_DESKTOP": "KDE",
                           "DESKTOP_SESSION": "plasma", "KDE_FULL_SESSION": "true",
                           "KDE_SESSION_VERSION": "5"})
        self.scripts = 0

    def compositor_environment(self):
        # Screenshots for any caller, the tests' own session; what scripts
        # print, in KWin's log.
        return dict(os.environ, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                    QT_LOGGING_RULES="kwin_scripting=true")

    def is_up(self):
        return self.run_script("out(1);") == [1]


    def run_script(self, code, timeout=20):
        """Runs a KWin script; returns what it gave to out(value), each value
        through JSON, in order. None when KWin did not run the script to its
        end. KWin prints what a script prints to its log."""
        self.scripts += 1
        marker = f"TYPEWRITER{self.scripts}:"
        path = os.path.join(self.runtime, f"script{self.scripts}.js")
        with open(path, "w") as file:
            file.write(f"function out(value) {{ print({marker!r} + JSON.stringify(value)); }}\n"
                       f"{code}\nprint({marker!r} + 'end');\n")
        try:
            number = bus_call(self.bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                              "loadScript", GLib.Variant("(ss)", (path, f"typewriter{self.scripts}")),
                              "(i)")[0]
            if number < 0:
                return None
            bus_call(self.bus, "org.kde.KWin", f"/{number}", "org.kde.kwin.Script", "run")
        except GLib.Error:
            return None
        try:
            if not dt.wait_for(lambda: self.printed(marker + "end"), timeout, 0.02):
                return None
            return [json.loads(line.partition(marker)[2]) for line in self.log_lines()
                    if marker in line and not line.endswith(marker + "end")]
        finally:
            with contextlib.suppress(GLib.Error):
                bus_call(self.bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                         "unloadScript", GLib.Variant("(s)", (f"typewriter{self.scripts}",)), "(b)")

    def log_lines(self):
        self.log.flush()
        with open(self.log.name) as file:
            return file.read().splitlines()

    def printed(self, text):
        return any(text in line for line in self.log_lines())


class KWinWayland(KWin):
    """KWin natively on Wayland: its virtual backend, with Xwayland; driven
    through its scripting and a fake-input helper."""

    needs = ("kwin_wayland", "kbuildsycoca5")

    def before_bus(self):
        super().before_bus()
        os.environ["WAYLAND_DISPLAY"] = f"typewriter-kwin-{os.getpid()}"
        # KWin offers its fake input only to the programs whose desktop
        # entry asks for it: the tests' helper for keys and clicks. KWin
        # knows a program by its executable, and takes the first entry
        # that starts it: the helper's replaces the interpreter's own.
        applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
        os.makedirs(applications)
        entry = os.path.basename(FAKE_INPUT[0]) + ".desktop"
        with open(os.path.join(applications, entry), "w") as file:
            file.write("[Desktop Entry]\nType=Application\nName=Tests' input\nNoDisplay=true\n"
                       f"Exec={' '.join(FAKE_INPUT)}\n"
                       "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
        # KWin finds desktop entries in the home's cache of them: made
        # now, it holds that one from KWin's start on.
        programs.run(["kbuildsycoca5", "--noincremental"], stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, check=True, timeout=120)

    def compositor_command(self):
        # Debian's binary carries a file capability that a sandbox refuses
        # to grant; a plain copy carries none.
        binary = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy(programs.path("kwin_wayland"), binary)
        return [binary, "--virtual", "--width", str(self.screen[0]), "--height",
                str(self.screen[1]), "--socket", os.environ["WAYLAND_DISPLAY"], "--xwayland",
                "--no-lockscreen", "--no-kactivities"]

    def windows(self, pid=None):
        """Every window KWin manages: title, pid, frame, whether it is the
        active one, and KWin's id of it."""
        found = self.run_script("""
            for (const c of workspace.clientList()) {
                const r = c.frameGeometry;
                const g = c.bufferGeometry;
                out({title: c.caption, pid: c.pid, frame: [r.x, r.y, r.width, r.height],
                     client: [g.x, g.y, g.width, g.height], active: c.active,
                     id: c.internalId.toString(), normal: c.normalWindow,
                     attention: c.demandsAttention});
            }""")
        # KWin tells windows of one program with the same title apart by a
        # number after it; a title with nothing but spaces shows as empty.
        for window in found or []:
            window["title"] = re.sub(r" <\d+>$", "", window["title"])
        return found or []

    def activate(self, window):
        # A busy KWin may run the script late, or hand the keyboard on only
        # after another window has taken it back: each look that does not find
        # the window active asks for it again, until a generous timeout. The
        # script itself tells whether the window is active, so that one round
        # is one script. A window that has gone is not active.
        def activated():
            found = self.run_script(f"""
                for (const c of workspace.clientList())
                    if (c.internalId.toString() == {json.dumps(window['id'])}) {{
                        if (!c.active)
                            workspace.activeClient = c;
                        out(c.active);
                    }}""", 30)
            return found == [True]
        return dt.wait_for(activated, 90, 0.1)

    def key(self, *keys):
        for stroke in key_strokes(keys):
            self.fake_input("press", *stroke)

    def click(self, x, y):
        self.fake_input("click", str(x), str(y))

    def fake_input(self, *request):
        """Has the fake-input helper, started once, do a request."""
        if not getattr(self, "input", None):
            self.input = programs.Popen(FAKE_INPUT, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
            self.processes.append(self.input)
            if self.input.stdout.readline().strip() != "ready":
                raise RuntimeError(f"KWin gives no fake input: {self.log_text()}")
        self.input.stdin.write(" ".join(request) + "\n")
        self.input.stdin.flush()
        if self.input.stdout.readline().strip() != "done":
            raise RuntimeError(f"KWin's fake input did not take {request}")

    def close(self):
        if getattr(self, "input", None) and self.input.poll() is None:
            self.input.stdin.close()
        super().close()

    def screenshot(self, path):
        read, write = os.pipe()
        fds = Gio.UnixFDList.new()
        fds.append(write)
        os.close(write)
        try:
            info = bus_call(self.bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                            "org.kde.KWin.ScreenShot2", "CaptureArea",
                            GLib.Variant("(iiuua{sv}h)",
                                         (0, 0, self.screen[0], self.screen[1], {}, 0)),
                            "(a{sv})", fds=fds)[0]
            # The list holds a copy of the pipe's end: KWin's own is the last.
            for fd in fds.steal_fds():
                os.close(fd)
            with os.fdopen(read, "rb") as pipe:
                read = None
                data = pipe.read()
        finally:
            if read is not None:
                os.close(read)
        raw = path + ".raw"
        with open(raw, "wb") as file:
            file.write(data)
        # 32-bit pixels in the machine's order: blue, green, red, alpha.
        width, height = info["width"], info["height"]
        programs.run(["convert", "-size", f"{info['stride'] // 4}x{height}", "-depth", "8",
                      f"bgra:{raw}", "-crop", f"{width}x{height}+0+0", "+repage",
                      "-alpha", "off", path], check=True, timeout=60)
        os.unlink(raw)


class KWinX11(X11Driver, KWin):
    """KWin as the window manager and compositor of an Xvfb screen."""

    needs = ("kwin_x11",)

    def compositor_command(self):
        return ["kwin_x11", "--replace"]


class Weston(DesktopSession):
    """Weston's headless compositor with its software renderer, a plain
    background and no panel, with its debugging interfaces on: the
    screenshooter and the scene graph are among them."""

    screen = (1024, 768)
    background = "204060"

    def before_bus(self):
        self.config = os.path.join(self.runtime, "weston.ini")
        with open(self.config, "w") as file:
            file.write(f"[shell]\nbackground-color=0xff{self.background}\npanel-position=none\n")
        os.environ["WAYLAND_DISPLAY"] = f"typewriter-{os.getpid()}"

    def compositor_command(self):
        return ["weston", "--backend=headless-backend.so", "--use-pixman",
                f"--width={self.screen[0]}", f"--height={self.screen[1]}",
                f"--socket={os.environ['WAYLAND_DISPLAY']}", f"--config={self.config}", "--debug"]

    def is_up(self):
        # The shell's background is up once a screenshot shows it.
        return (os.path.exists(os.path.join(self.runtime, os.environ["WAYLAND_DISPLAY"]))
                and self.background in self.colours())

    def screenshot(self, path):
        folder = tempfile.mkdtemp(dir=self.runtime)
        programs.run(["weston-screenshooter"], cwd=folder, timeout=30,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shots = os.listdir(folder)
        if shots:
            shutil.move(os.path.join(folder, shots[0]), path)
        shutil.rmtree(folder, ignore_errors=True)

    def windows(self, pid=None):
        """The windows on the screen, as the compositor's scene graph lists
        them: title, application id (the desktop entry's name), pid, and the
        left, top, width and height of each, its frame included."""
        out = dt.run("weston-debug", "scene-graph")
        found = []
        for match in re.finditer(
                r"role xdg_toplevel, PID (\d+), surface ID \d+, top-level window '(.*)' of (.*?),"
                r" 0x[0-9a-f]+\):\n\s+position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)", out):
            owner, title, app_id, left, top, right, bottom = match.groups()
            left, top, right, bottom = int(left), int(top), int(right), int(bottom)
            found.append({"title": title, "app_id": app_id, "pid": int(owner),
                          "frame": (left, top, right - left, bottom - top)})
        return found


# Each kind of session by its name, as the end-to-end tests and the benchmarks
# are told it.
KINDS = {kind.__name__: kind for kind in (GnomeWayland, GnomeX11, KWinWayland, KWinX11, Weston)}
