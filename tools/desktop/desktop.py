"""A desktop for the end-to-end tests, the benchmarks and the soak: an X server
(Xvfb), a window manager (openbox), a D-Bus session with the accessibility bus,
and the real program started in it. Everything a test reads is what a user's
desktop shows: window properties, the accessibility tree and screenshots. Also
the faults a picture file can have, and the program's resident memory."""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time

from Xlib import X
from Xlib import display as xdisplay


def wait_for(condition, timeout=20.0, interval=0.02):
    """Polls condition until it returns something true; returns that, or None."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(interval)


# The sample pictures' background colours, as screen_pixel gives them.
BLUE, ORANGE = "3a6fd8", "c0580f"
# The body of the program's icon.
ICON_BODY = "2f3b4c"
# Where the About window's picture area sits in its client area.
PICTURE_AREA = (112, 32)


def start_xvfb():
    """Starts an X server on a free display; returns its process and the display."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        display = pipe.readline().strip()
    if not display:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + display


class Session:
    """The processes a test session starts, stopped in the reverse order, and a
    runtime folder of its own, removed with them."""

    def __init__(self, prefix):
        self.processes = []
        self.runtime = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.runtime, 0o700)

    def start_bus(self):
        """A D-Bus session, where the accessibility bus is found."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.runtime, ignore_errors=True)


# The window managers a desktop can run, and how each is started.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
}


class Desktop(Session):
    """Xvfb with a window manager (openbox unless told otherwise) and the
    accessibility bus, and Qt told to use X11."""

    def __init__(self, window_manager="openbox"):
        super().__init__("typewriter-e2e-")
        xvfb, display = start_xvfb()
        self.processes.append(xvfb)
        os.environ.update({
            "DISPLAY": display,
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
        })
        os.environ.pop("QT_SCALE_FACTOR", None)
        self.start_bus()
        self.processes.append(start_window_manager(display, window_manager))


def start_window_manager(display, window_manager="openbox"):
    """Starts a window manager of WINDOW_MANAGERS on the display and waits until
    it manages it; returns its process."""
    process = subprocess.Popen(WINDOW_MANAGERS[window_manager],
                               env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check = ["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"]
    if not wait_for(lambda: "window id" in run(*check)):
        process.kill()
        process.wait()
        raise RuntimeError(f"{window_manager} did not start")
    return process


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


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=30)
    return result.stdout


class Program:
    """The real binary, started in a folder of the test's choosing."""

    def __init__(self, binary, folder, arguments=()):
        self.process = subprocess.Popen([binary, *arguments], cwd=folder,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.main = wait_for(lambda: self.window_with(lambda title: title != "About"))
        if not self.main:
            self.stop()
            raise RuntimeError("the main window did not appear")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)

    def windows(self):
        """The program's visible top-level windows."""
        return windows_of(self.process.pid)

    def window_with(self, accept):
        for window in self.windows():
            name = title(window)
            if name is not None and accept(name):
                return window
        return None

    def exit_code(self, timeout=20):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None


def windows_of(pid):
    """The visible top-level windows of a process."""
    out = run("xdotool", "search", "--onlyvisible", "--pid", str(pid))
    return [int(line) for line in out.split()]


def title(window):
    """The title the window manager shows: the window's _NET_WM_NAME."""
    out = run("xprop", "-id", str(window), "_NET_WM_NAME")
    match = re.search(r'= "(.*)"$', out.strip())
    if not match:
        return None
    return match.group(1).encode("latin-1", "backslashreplace").decode("unicode_escape")


def client_origin(window):
    """Where the window's client area starts on the screen."""
    info = run("xwininfo", "-id", str(window))
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    return field("Absolute upper-left X"), field("Absolute upper-left Y")


def frame_geometry(window):
    """Left, top, width and height of the window with its frame."""
    info = run("xwininfo", "-id", str(window))
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    extents = run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
    left, right, top, bottom = [int(v) for v in re.findall(r"\d+", extents.split("=")[1])]
    return (field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
            field("Width") + left + right, field("Height") + top + bottom)


def activate(window):
    run("xdotool", "windowactivate", "--sync", str(window))
    return wait_for(lambda: run("xdotool", "getactivewindow").strip() == str(window), 10)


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


def window_icons(window):
    """The window's icons as _NET_WM_ICON holds them: (width, height) and the
    set of their opaque pixels' colours, as 'rrggbb'."""
    out = run("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON")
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


def grab(x, y, width, height):
    """The screen's pixels in a rectangle, four bytes each (blue, green, red and one
    unused), read straight from the X server: fast enough to see every tick."""
    name = os.environ["DISPLAY"]
    if name not in _displays:
        _displays[name] = xdisplay.Display(name)
    root = _displays[name].screen().root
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


def clear(path):
    """Removes whatever is at path: a file, a link, a FIFO or a folder with all in it."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


# Where a bitmap file holds the fields make_fault changes, in bytes from its
# start, as the reader names them (BitmapField in src/bitmap/bitmap.h); and
# where the headers of a picture with a 40-byte Windows header end.
BITMAP_WIDTH, BITMAP_HEIGHT = 18, 22
BITMAP_HEADERS_END = 14 + 40

# What a picture file can turn into; make_fault makes each of them.
FAULTS = ("missing", "cut short", "folder", "fifo", "device link", "not a bitmap", "huge")


def make_fault(kind, path, good):
    """Puts a faulty picture file of a kind from FAULTS at path, made from good, the
    bytes of a valid 24-bit bitmap. A huge one is a 4 GiB sparse file whose headers
    announce a 4000x3000 picture: a valid, black one."""
    clear(path)
    if kind == "missing":
        return
    if kind == "folder":
        os.mkdir(path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "device link":
        os.symlink("/dev/zero", path)
    else:
        with open(path, "wb") as file:
            if kind == "cut short":
                file.write(good[:len(good) // 3])
            elif kind == "not a bitmap":
                file.write(b"GIF89a" + bytes(100))
            elif kind == "huge":
                headers = bytearray(good[:BITMAP_HEADERS_END])
                headers[BITMAP_WIDTH:BITMAP_WIDTH + 4] = (4000).to_bytes(4, "little")
                headers[BITMAP_HEIGHT:BITMAP_HEIGHT + 4] = (3000).to_bytes(4, "little")
                file.write(headers)
                file.truncate(4 << 30)
            else:
                raise ValueError(kind)
