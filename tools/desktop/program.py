"""The real program on the desktop: what it shows, its process started in a
folder of the test's choosing, and its resident memory."""

import subprocess

from polling import unless_gone, wait_for
from session import stop
from x11 import client_origin, title, windows_of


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


class Program:
    """The real binary, started in a folder of the test's choosing; on X11 it is
    running once its main window shows."""

    def __init__(self, binary, folder, arguments=(), environment=None, errors=subprocess.DEVNULL,
                 x11=True):
        # The program under test is no program of the table: the package
        # test starts the one it installed in Debian's folders.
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
