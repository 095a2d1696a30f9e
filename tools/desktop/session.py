"""The processes of a test session and the desktop they make: an X server
(Xvfb), a window manager (openbox or xfwm4) and a D-Bus session with the
accessibility bus. A session ends whatever it started, and whatever came to
run below it meanwhile."""

import contextlib
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from polling import wait_for
import programs
from x11 import forget_connection, run


def start_xvfb(screen="1024x768x24"):
    """Starts an X server with a screen of the given width, height and depth on a
    free display; returns its process and the display."""
    read, write = os.pipe()
    xvfb = programs.Popen(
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
        bus = programs.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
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
            process = programs.Popen(WINDOW_MANAGERS[window_manager],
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
