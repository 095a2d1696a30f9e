"""The real program on a test desktop, as the end-to-end tests drive it: the
desktop a test module shares, a test case that starts the program in a folder
of its own with the sample pictures and ends it as a user does, what a test
reads of the program over time, and where its windows belong; and the
environment that CTest hands every end-to-end test. A test module whose tests
share an X11 desktop imports setUpModule and tearDownModule from here, and the
accessibility helpers as at."""

import errno
import os
import shutil
import tempfile
import time
import unittest

import desktop as dt
import programs

# The program under test, its sample pictures' folder, and where the tests save
# screenshots of what they check, when that is set.
BINARY = os.environ["TYPEWRITER_BINARY"]
PICTURES = os.environ["TYPEWRITER_PICTURES"]
SHOTS = os.environ.get("TYPEWRITER_SCREENSHOTS")
# The width of the memo's frame, a focus frame included, within which it shows its text.
MEMO_FRAME = 4
# What a user does on the main window to end the program.
WAYS_TO_END = ("alt+e", "alt+F4", "exit button", "close box")
# The windows' described places and outer sizes.
MAIN, ABOUT = (216, 142, 336, 191), (192, 107, 430, 195)

desktop = None


class Accessible:
    """The accessibility helpers (accessible.py), imported when first used:
    pyatspi binds to the session bus on import, so they can be used only once
    the desktop runs."""

    def __getattr__(self, name):
        import accessible
        return getattr(accessible, name)


at = Accessible()


def setUpModule():
    """Starts the desktop that the module's tests share, under the window
    manager that TYPEWRITER_WINDOW_MANAGER names (openbox unless it is set)."""
    global desktop
    desktop = dt.Desktop(os.environ.get("TYPEWRITER_WINDOW_MANAGER", "openbox"))


def tearDownModule():
    desktop.close()


def cycle(start, message):
    """One cycle of a marquee as its target shows it, tick by tick, then the reset."""
    return [start + message[:typed] for typed in range(1, len(message) + 1)] + [" "]


def follows_ticks(seen, expected):
    """Whether the texts seen, in order, are each one tick's text, in the order
    the ticks show them (samples may miss ticks, never reorder them)."""
    position = 0
    for text in seen:
        try:
            position = expected.index(text, position)
        except ValueError:
            return False
    return True


def sample(read, seconds):
    """Every change of read() over some seconds, with its time."""
    changes = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = dt.unless_gone(read)
        if value is not None and (not changes or changes[-1][1] != value):
            changes.append((time.monotonic(), value))
        time.sleep(0.005)
    return changes


def sample_title(window, seconds):
    """Every change of the window's title over some seconds, with its time."""
    return sample(lambda: dt.title(window), seconds)


# The memo's interval, and more ink than any one character of the credits
# leaves in the memo's font (the widest, "m" and "@", leave about 25 pixels).
MEMO_INTERVAL = 0.07
CHARACTER_INK = 40


def follows_typing(changes):
    """Whether the ink of a text box, sampled at each change as (time, ink),
    shows typing: each sample has more ink than the one before, or the box has
    started over from a single space, which has none. A sampler on a busy
    machine may miss the space's one tick, so a start over is a fall to no
    more ink than the characters typed since the sample before can leave, one
    a tick at most."""
    for (before_time, before), (after_time, after) in zip(changes, changes[1:]):
        typed = (after_time - before_time) / MEMO_INTERVAL + 1
        if not (after > before or after <= typed * CHARACTER_INK):
            return False
    return True


def starts_over(changes):
    """Whether the ink sampled as (time, ink) falls anywhere: the box started
    over from a single space."""
    return any(after < before for (_, before), (_, after) in zip(changes, changes[1:]))


def caret_cell(text):
    """Where the caret of an accessible text stands on the screen, a pixel to
    each side of it: at the left edge of the character at it, or, where it ends
    its line at the next line's start (End at a break with no space) or the
    text, at the right edge of the character before it; as tall as the line."""
    offset = text.caretOffset
    line, start, end = text.getTextAtOffset(offset, at.pyatspi.TEXT_BOUNDARY_LINE_START)
    if offset > 0 and (offset == end or offset == text.characterCount):
        x, y, width, height = text.getCharacterExtents(offset - 1, at.pyatspi.DESKTOP_COORDS)
        x += width
    else:
        x, y, width, height = text.getCharacterExtents(offset, at.pyatspi.DESKTOP_COORDS)
    return x - 1, y, 3, height


def window_centre(window):
    x, y, width, height = dt.client_area(window)
    return x + width // 2, y + height // 2


def near(geometry, expected, slack=2):
    return all(abs(a - b) <= slack for a, b in zip(geometry, expected))


def holds(check, timeout=20):
    """Whether check() comes true and is still true half a second later: where
    the window manager left the window, not a state it passed through."""
    if not dt.wait_for(check, timeout):
        return False
    time.sleep(0.5)
    return dt.unless_gone(check)


class ProgramTest(unittest.TestCase):
    folder = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="typewriter-cwd-")
        for name in ("pic1.bmp", "pic2.bmp"):
            shutil.copy(os.path.join(PICTURES, name), self.folder)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, arguments=()):
        self.program = dt.Program(BINARY, self.folder, arguments)
        self.app = dt.wait_for(lambda: at.application(self.program.process.pid))
        self.assertIsNotNone(self.app, "the program is in the accessibility tree")
        self.memo_area = None
        return self.program

    def end_program(self, way):
        """Ends the program one of the WAYS_TO_END, with real input on its main
        window, which must have the focus; checks that it exits with 0 and
        leaves no window behind."""
        if way == "exit button":
            [button] = at.find(self.app, "push button", "Exit")
            dt.click(*at.centre(button))
        elif way == "close box":
            dt.click(*dt.close_box(self.program.main))
        elif way in WAYS_TO_END:
            dt.key(way)
        else:
            raise ValueError(way)
        self.assertEqual(self.program.exit_code(), 0, f"{way} ends the program")
        self.assertEqual(self.program.windows(), [])
        self.program = None

    def memo(self):
        memos = dt.wait_for(lambda: at.find(self.app, "text", "Credits"))
        self.assertTrue(memos, "the memo is in the accessibility tree")
        return memos[0]

    def memo_starts_over(self, timeout=30):
        """Waits until the memo starts over, its ink falling (the single space's
        own tick is too short for every sampler to catch on a busy machine)."""
        last = [self.memo_ink()]

        def fell():
            ink = self.memo_ink()
            fallen, last[0] = ink < last[0], ink
            return fallen
        return dt.wait_for(fell, timeout, 0.005)

    def memo_ink(self):
        """The ink of the text the memo shows, read from the screen within its
        frame, once the window manager has put the window in its place. The
        caret, which blinks while the memo has the focus, is left out: the
        column it is drawn in, which moves as what the typing starts from
        does, read before and after the screen so that both are of one state."""
        if self.memo_area is None:
            dt.wait_for(lambda: dt.frame_geometry(self.program.main) == (216, 142, 336, 191), 10)
            x, y, width, height = at.extents(self.memo())
            self.memo_area = (x + MEMO_FRAME, y + MEMO_FRAME,
                              width - 2 * MEMO_FRAME, height - 2 * MEMO_FRAME)
        text = self.memo().queryText()

        before, pixels, after = None, None, caret_cell(text)
        while before != after:
            before = after
            pixels = bytearray(dt.grab(*self.memo_area))
            after = caret_cell(text)
        area_left, area_top, width, height = self.memo_area
        left, top, columns, rows = after
        for y in range(max(top - area_top, 0), min(top - area_top + rows, height)):
            for x in range(max(left - area_left, 0), min(left - area_left + columns, width)):
                pixels[4 * (y * width + x) + 1] = 255  # blank, as ink reads green
        return dt.ink(pixels)

    def listener(self, read_back=False):
        listener = at.Listener(self.program.process.pid, read_back)
        self.addCleanup(listener.close)
        return listener

    def wait_for_event(self, listener, kind, name=None, timeout=10):
        """Listens until an event of the kind has come from the named accessible."""
        return dt.wait_for(lambda: listener.listen(0.05) or [
            event for event in listener.events if event[1] == kind and name in (None, event[2])],
            timeout, 0)

    def set_clipboard(self, text):
        programs.run(["xclip", "-selection", "clipboard"], input=text.encode(), check=True,
                     timeout=30)

    def open_about(self):
        """Opens About > Creator with the mouse, as a user does."""
        [about] = at.find(self.app, "menu item", "About")
        dt.click(*at.centre(about))
        creator = dt.wait_for(lambda: [item for item in at.find(self.app, "menu item", "Creator")
                                       if at.showing(item)])
        self.assertTrue(creator, "the About menu drops down with Creator")
        dt.click(*at.centre(creator[0]))
        window = dt.wait_for(lambda: self.program.window_with(lambda t: t == "About"))
        self.assertIsNotNone(window, "the About window appears")
        return window

    def open_about_by_keys(self, first="F10", then="Return"):
        """Opens About > Creator from the keyboard: the menu bar, its drop-down, Creator."""
        self.assertTrue(dt.activate(self.program.main))
        [about] = dt.wait_for(lambda: at.find(self.app, "menu item", "About"))
        dt.key(first)
        self.assertTrue(dt.wait_for(lambda: at.focused(about), 10), f"{first} highlights About")
        dt.key(then)
        self.assertTrue(dt.wait_for(lambda: [item for item in at.find(self.app, "menu item", "Creator")
                                             if at.showing(item)], 10), f"{then} drops the menu down")
        dt.key("Return")
        window = dt.wait_for(lambda: self.program.window_with(lambda t: t == "About"))
        self.assertIsNotNone(window, "the About window appears")
        return window

    def error_box(self):
        """The program's error box on show, if one is. The main window shows the
        same title until its first tick."""
        for window in self.program.windows():
            if window != self.program.main and dt.unless_gone(lambda: dt.title(window)) == "typewriter":
                return window
        return None

    def error_box_texts(self):
        """The texts of the error box on show, as assistive tools read them: its
        message, then the line below it."""
        for box in at.error_boxes(self.app):
            return dt.unless_gone(lambda: [label.name for label in at.find(box, "label")
                                           if label.name])
        return None

    def missing(self, name):
        """The line below the message of a box for a missing picture."""
        path = os.path.join(os.path.realpath(self.folder), name)
        return f"{path}: {os.strerror(errno.ENOENT)}."

    def picture_corner(self, about):
        """A point near the top-left corner of the picture area, on the screen."""
        return dt.picture_point(about)
