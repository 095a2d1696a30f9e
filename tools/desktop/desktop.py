"""A desktop for the end-to-end tests, the benchmarks and the soak: an X server
(Xvfb), a window manager (openbox), a D-Bus session with the accessibility bus,
and the real program started in it. Everything a test reads is what a user's
desktop shows: window properties, the accessibility tree and screenshots. Also
the faults a picture file can have, and the program's resident memory."""

import contextlib
import ctypes
import functools
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import GLib
from Xlib import X
from Xlib import display as xdisplay
from Xlib.protocol import event


class Gone(Exception):
    """An X window that no longer exists when it is read."""


# How AT-SPI and D-Bus say that an accessible, or the application that held
# it, went away while it was being read.
GONE_MARKERS = ("No such object path", "UnknownObject", "Unknown object", "ServiceUnknown",
                "was not provided by any .service files", "The application no longer exists",
                "Process is defunct")


def vanished(error):
    """Whether the error says that what was being read has gone: an accessible,
    an X window, or a process or thread of it."""
    if isinstance(error, (Gone, ProcessLookupError)):
        return True
    if isinstance(error, FileNotFoundError):
        return str(error.filename or "").startswith("/proc/")
    if type(error).__name__ in ("BadWindow", "BadDrawable"):
        return True
    return isinstance(error, GLib.Error) and any(marker in str(error) for marker in GONE_MARKERS)


def unless_gone(read, gone=None):
    """What read() returns, or gone when what it reads vanished meanwhile. Boxes,
    menus and threads come and go while a test looks at them: a look that finds
    one gone has found it gone, not failed."""
    try:
        return read()
    except Exception as error:
        if vanished(error):
            return gone
        raise


def wait_for(condition, timeout=20.0, interval=0.02):
    """Polls condition until it returns something true; returns that, or None.
    A condition that finds what it reads gone is not met yet."""
    end = time.monotonic() + timeout
    while True:
        value = unless_gone(condition)
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(interval)


# What the program types: its title, and the credits line in its text box.
CAPTION = "Created by Quellmar"
MEMO = ("This marquee was created by Quellmar, of http://www.quillworks.example"
        "....quillworks.example is created by Ada & Milo. Email any questions to "
        "hello@quillworks.example")
# The sample pictures' background colours, as screen_pixel gives them.
BLUE, ORANGE = "3a6fd8", "c0580f"
# The body of the program's icon.
ICON_BODY = "2f3b4c"
# Where the About window's picture area sits in its client area.
PICTURE_AREA = (112, 32)
# What the error boxes say when the pictures are missing: either may come first.
MISSING_PICTURES = {"Cannot open file pic1.bmp.", "Cannot open file pic2.bmp."}


def start_xvfb(screen="1024x768x24"):
    """Starts an X server with a screen of the given width, height and depth on a
    free display; returns its process and the display."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        display = pipe.readline().strip()
    if not display:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + display


def stop(process, grace=10.0):
    """Ends a process, a Popen or a pid of this one's: asks it to end, and kills
    it when it has not after grace seconds; returns once it is gone."""
    pid = process if isinstance(process, int) else process.pid
    for sign, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 30.0)):
        if not running(process):
            break
        try:
            os.kill(pid, sign)
        except ProcessLookupError:
            break
        wait_for(lambda: not running(process), wait, 0.05)
    if not isinstance(process, int):
        process.wait(timeout=30)


def running(process):
    """Whether a process, a Popen or a pid, still runs; a child of this process
    that has ended is reaped."""
    if not isinstance(process, int):
        return process.poll() is None
    try:
        if os.waitpid(process, os.WNOHANG)[0] == process:
            return False
    except ChildProcessError:
        pass
    try:
        with open(f"/proc/{process}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def descendants():
    """The pids of every process that still runs below this one."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rpartition(")")[2].split()
            except (FileNotFoundError, ProcessLookupError):
                continue
            if fields[0] != "Z":
                parents.setdefault(int(fields[1]), []).append(int(entry))
    found, below = [], [os.getpid()]
    while below:
        children = parents.get(below.pop(), [])
        found += children
        below += children
    return found


class Session:
    """The processes a test session starts, stopped in the reverse order, and a
    runtime folder of its own, removed with them. Daemons that those processes
    start, which leave their parent, come to the session all the same: it is
    their subreaper, and ends whatever still runs below it when it closes."""

    def __init__(self, prefix):
        self.processes = []
        # What ran before the session is not the session's to end.
        self.others = set(descendants())
        self.runtime = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.runtime, 0o700)
        PR_SET_CHILD_SUBREAPER = 36
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    def start_bus(self):
        """A D-Bus session, where the accessibility bus is found."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

    def close(self):
        """Ends every process of the session, and every other one that came to
        run below this process since it began, whatever state they are in."""
        for process in reversed(self.processes):
            stop(process)
        for pid in set(descendants()) - self.others:
            stop(pid, 5.0)
        shutil.rmtree(self.runtime, ignore_errors=True)
        left = set(descendants()) - self.others
        if left:
            raise RuntimeError(f"processes still running after the session ended: {left}")


# The window managers a desktop can run, and how each is started.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
}


class Desktop(Session):
    """Xvfb with a window manager (openbox unless told otherwise) and the
    accessibility bus, and Qt told to use X11. The screen is 1024x768 unless
    another size is given, as start_xvfb takes it."""

    def __init__(self, window_manager="openbox", screen="1024x768x24"):
        super().__init__("typewriter-e2e-")
        try:
            self.start(window_manager, screen)
        except BaseException:
            # What did start must not outlive the test that could not use it.
            self.close()
            raise

    def start(self, window_manager, screen):
        xvfb, display = start_xvfb(screen)
        self.processes.append(xvfb)
        self.display = display
        os.environ.update({
            "DISPLAY": display,
            "XDG_RUNTIME_DIR": self.runtime,
            # The desktop's settings start as a new user's: the portal the
            # program asks reads them, and a user's own "reduce animation"
            # would hold the typing still that the tests watch.
            "XDG_CONFIG_HOME": os.path.join(self.runtime, "config"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
        })
        os.environ.pop("QT_SCALE_FACTOR", None)
        self.start_bus()
        self.processes.append(start_window_manager(display, window_manager))

    def close(self):
        # A later desktop may be given the same display number.
        forget_connection(getattr(self, "display", None))
        super().close()


def start_window_manager(display, window_manager="openbox"):
    """Starts a window manager of WINDOW_MANAGERS on the display and waits until
    it manages it; returns its process. One that ends at once, as openbox now
    and then does when many desktops start together, is started again."""
    check = ["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"]
    said = ""
    for _ in range(3):
        with tempfile.TemporaryFile("w+") as errors:
            process = subprocess.Popen(WINDOW_MANAGERS[window_manager],
                                       env=dict(os.environ, DISPLAY=display),
                                       stdout=subprocess.DEVNULL, stderr=errors)
            # A busy machine may take long to start it, as it does every other program.
            if wait_for(lambda: "window id" in run(*check) or process.poll() is not None, 120):
                if process.poll() is None:
                    return process
            else:
                process.kill()
            process.wait()
            errors.seek(0)
            said = errors.read().strip()
            print(f"{window_manager} ended (status {process.returncode}): {said}", file=sys.stderr)
    raise RuntimeError(f"{window_manager} did not start (status {process.returncode}): {said}")


@contextlib.contextmanager
def environment(values):
    """Sets environment variables for what starts meanwhile, such as a program
    under another style, and puts them back after."""
    saved = {name: os.environ.get(name) for name in values}
    os.environ.update(values)
    try:
        yield
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def run(*command, display=None):
    """What the command prints, run on the desktop's X server or the one given."""
    variables = dict(os.environ, DISPLAY=display) if display else None
    result = subprocess.run(command, capture_output=True, text=True, timeout=30, env=variables)
    return result.stdout


class Program:
    """The real binary, started in a folder of the test's choosing; on X11 it is
    running once its main window shows."""

    def __init__(self, binary, folder, arguments=(), environment=None, errors=subprocess.DEVNULL,
                 x11=True):
        self.process = subprocess.Popen([binary, *arguments], cwd=folder, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=errors)
        self.main = None
        if x11:
            self.main = wait_for(lambda: self.window_with(lambda title: title != "About"))
            if not self.main:
                self.stop()
                raise RuntimeError("the main window did not appear")

    def stop(self):
        stop(self.process)

    def windows(self, display=None):
        """The program's visible top-level windows."""
        return windows_of(self.process.pid, display)

    def window_with(self, accept):
        for window in self.windows():
            name = unless_gone(lambda: title(window))
            if name is not None and accept(name):
                return window
        return None

    def exit_code(self, timeout=20):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None


def windows_of(pid, display=None):
    """The visible top-level windows of a process."""
    out = run("xdotool", "search", "--onlyvisible", "--pid", str(pid), display=display)
    return [int(line) for line in out.split()]


def window_property(window, name, *format, display=None):
    """What xprop says of one of the window's properties; raises Gone when the
    window has gone."""
    environment = dict(os.environ, DISPLAY=display) if display else None
    result = subprocess.run(["xprop", "-id", str(window), *format, name], capture_output=True,
                            text=True, timeout=30, env=environment)
    if result.returncode != 0:
        raise Gone(f"window {window}")
    return result.stdout


def title(window, display=None):
    """The title the window manager shows: the window's _NET_WM_NAME."""
    match = re.search(r'= "(.*)"$', window_property(window, "_NET_WM_NAME", display=display).strip())
    if not match:
        return None
    return match.group(1).encode("latin-1", "backslashreplace").decode("unicode_escape")


def client_area(window):
    """Left, top, width and height of the window's client area on the screen."""
    result = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True,
                            timeout=30)
    if result.returncode != 0:
        raise Gone(f"window {window}")
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", result.stdout).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def client_origin(window):
    """Where the window's client area starts on the screen."""
    return client_area(window)[:2]


def frame_extents(window):
    """The left, right, top and bottom widths of the frame the window manager
    put around the window; none before it has framed it."""
    values = re.findall(r"\d+", window_property(window, "_NET_FRAME_EXTENTS").partition("=")[2])
    return tuple(int(v) for v in values) if len(values) == 4 else (0, 0, 0, 0)


def frame_geometry(window):
    """Left, top, width and height of the window with its frame."""
    x, y, width, height = client_area(window)
    left, right, top, bottom = frame_extents(window)
    return x - left, y - top, width + left + right, height + top + bottom


def close_box(window):
    """The middle of the close box at the right end of openbox's title bar."""
    left, top, width, _ = frame_geometry(window)
    title_bar = frame_extents(window)[2]
    return left + width - 11, top + title_bar // 2


def active_window():
    """The window that has the focus, if any has."""
    out = run("xdotool", "getactivewindow").strip()
    return int(out) if out.isdigit() else None


def activate(window):
    run("xdotool", "windowactivate", "--sync", str(window))
    return wait_for(lambda: active_window() == window, 10)


def key(*keys):
    run("xdotool", "key", "--clearmodifiers", *keys)


def click(x, y):
    run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")


def drag(start, end, steps=8):
    """Presses the left button at start, moves to end in steps with it held, and lets go."""
    run("xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "mouseup", "1")


def double_click(x, y):
    run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")


def shift_click(x, y):
    run("xdotool", "mousemove", "--sync", str(x), str(y), "keydown", "shift", "click", "1",
        "keyup", "shift")


def title_bar_point(window):
    """A point in the middle of the window's title bar, away from its buttons."""
    left, top, width, _ = frame_geometry(window)
    return left + width // 2, top + frame_extents(window)[2] // 2


def corner_drag(window, right, down):
    """Drags the bottom right corner of the window's frame by so many pixels."""
    left, top, width, height = frame_geometry(window)
    corner = left + width - 2, top + height - 2
    drag(corner, (corner[0] + right, corner[1] + down))


def window_states(window):
    """The states the window manager gives the window in _NET_WM_STATE, without
    their prefix: MAXIMIZED_VERT, FULLSCREEN and so on."""
    out = window_property(window, "_NET_WM_STATE").partition("=")[2]
    return {name.strip().removeprefix("_NET_WM_STATE_") for name in out.split(",") if name.strip()}


def maximised(window):
    return {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window_states(window)


def ask_to_maximise(window, maximise=True):
    """Asks the window manager to maximise the window, or to restore it, as a
    pager or a tool such as wmctrl does: a _NET_WM_STATE message to the root."""
    x = connection()
    root = x.screen().root
    atom = x.intern_atom
    # The action (1 adds, 0 removes), the two states, and a pager as the source.
    message = event.ClientMessage(
        window=x.create_resource_object("window", window), client_type=atom("_NET_WM_STATE"),
        data=(32, [1 if maximise else 0, atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                   atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0]))
    root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    x.flush()


def work_area():
    """Left, top, width and height of the screen's area that windows may take,
    as the window manager tells it in _NET_WORKAREA."""
    x = connection()
    area = x.screen().root.get_full_property(x.intern_atom("_NET_WORKAREA"), X.AnyPropertyType)
    return tuple(area.value[:4])


def window_icons(window):
    """The window's icons as _NET_WM_ICON holds them: (width, height) and the
    set of their opaque pixels' colours, as 'rrggbb'."""
    out = window_property(window, "_NET_WM_ICON", "-notype", "32c")
    values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
    icons = []
    while len(values) >= 2:
        width, height = values[:2]
        pixels = values[2:2 + width * height]
        values = values[2 + width * height:]
        icons.append(((width, height), {f"{p & 0xffffff:06x}" for p in pixels if p >> 24 == 0xff}))
    return icons


def screen_pixel(x, y):
    """The colour at a point of the screen, as 'rrggbb'."""
    out = run("import", "-window", "root", "-depth", "8", "-crop", f"1x1+{x}+{y}", "txt:-")
    match = re.search(r"#([0-9A-Fa-f]{6})", out)
    return match.group(1).lower() if match else None


def screenshot(path):
    run("import", "-window", "root", path)


_displays = {}


def connection(display=None):
    """A connection of this process's own to the desktop's X server, or to the
    one given."""
    name = display or os.environ["DISPLAY"]
    if name not in _displays:
        _displays[name] = xdisplay.Display(name)
    return _displays[name]


def forget_connection(display):
    """Closes this process's connection to the display, if it has one."""
    x = _displays.pop(display, None)
    if x:
        with contextlib.suppress(Exception):
            x.close()


def listened_to_properties(window, display=None):
    """Whether any client of the X server listens to changes of the window's
    properties: it gets the events of every client that asked for them."""
    attributes = connection(display).create_resource_object("window", window).get_attributes()
    return bool(attributes.all_event_masks & X.PropertyChangeMask)


def grab(x, y, width, height):
    """The screen's pixels in a rectangle, four bytes each (blue, green, red and one
    unused), read straight from the X server: fast enough to see every tick."""
    root = connection().screen().root
    return root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff).data


def ink(pixels):
    """How many of the pixels grab gave are dark: the ink of text on a light ground."""
    return sum(1 for green in pixels[1::4] if green < 160)


def clipboard(selection="clipboard"):
    """What the clipboard, or the primary selection, holds as text, or None when
    nothing owns it."""
    result = subprocess.run(["xclip", "-o", "-selection", selection], capture_output=True,
                            timeout=30)
    return result.stdout.decode("latin-1") if result.returncode == 0 else None


def picture_point(about, inset=3):
    """A point just inside the top-left corner of the About window's picture area."""
    x, y = client_origin(about)
    return x + PICTURE_AREA[0] + inset, y + PICTURE_AREA[1] + inset


def resident_kib(pid):
    """The process's resident memory."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def single_colour_bitmap(path, bits, colour, compression=None):
    """Writes a bitmap of one colour, 0xRRGGBB, the size of the picture area, at
    the given bits a pixel, through the project's own bitmap writer: "rle" or
    "alpha" ask for run-length encoding or colour masks with an alpha mask. The
    file is written beside path and moved there, so that a program reading it
    meanwhile finds the old file or the new one, never a part."""
    written = path + ".new"
    subprocess.run([os.environ["TYPEWRITER_MAKE_BITMAP"], written, str(bits), f"{colour:06x}",
                    *([compression] if compression else [])], check=True, timeout=30)
    os.replace(written, path)


def clear(path):
    """Removes whatever is at path: a file, a link, a FIFO or a folder with all in it."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


@functools.cache
def faults():
    """The kinds of fault a picture file can have, as the project's bitmap
    writer lists them for make_fault."""
    listed = subprocess.run([os.environ["TYPEWRITER_MAKE_BITMAP"], "--faults"], check=True,
                            capture_output=True, text=True, timeout=30)
    return tuple(listed.stdout.splitlines())


def make_fault(kind, path, good):
    """Puts a faulty picture file of a kind from faults() at path in place of
    whatever is there, made by the project's bitmap writer from good, the bytes
    of a valid 24-bit bitmap; the soak of the program's own windows makes the
    same. A huge one is a 4 GiB sparse file whose headers announce a 4000x3000
    picture: a valid, black one."""
    subprocess.run([os.environ["TYPEWRITER_MAKE_BITMAP"], "--fault", kind, path], input=good,
                   check=True, timeout=30)


def run_tests():
    """Runs the calling script's tests, as unittest.main does. With
    TYPEWRITER_TEST_ORDER set to a number, or to "shuffle" for a number of its
    own, the cases of each class run in an order shuffled by that seed, which is
    printed, so that an order that fails can be run again."""
    order = os.environ.get("TYPEWRITER_TEST_ORDER")
    loader = unittest.TestLoader()
    if order:
        seed = random.randrange(1 << 32) if order == "shuffle" else int(order)
        print(f"TYPEWRITER_TEST_ORDER={seed}", flush=True)
        shuffle = random.Random(seed).shuffle

        class Shuffled(unittest.TestLoader):
            def getTestCaseNames(self, case):
                names = super().getTestCaseNames(case)
                shuffle(names)
                return names

        loader = Shuffled()
    unittest.main(module="__main__", testLoader=loader, verbosity=2)
