"""The real program on Wayland, natively through Qt's Wayland plugin, under
Weston's headless compositor (no GPU: its software renderer). Wayland gives a
client no way to read or set where its windows are, and its frames are drawn
by the program itself; so the controls are read and pressed through the
accessibility tree, and what is on the screen is read from the compositor:
its scene graph and its screenshots."""

import os
import shutil
import tempfile
import unittest

import desktop as dt
import sessions
from program_test import BINARY, PICTURES, SHOTS, at

BLUE, ORANGE = dt.BLUE, dt.ORANGE
ICON_PIXELS = 20
MAIN_SIZE, ABOUT_SIZE = (336, 191), (430, 195)
# More pixels of one colour than the icon holds: a picture on show.
PICTURE_PIXELS = 5000

weston = None


def setUpModule():
    global weston
    weston = sessions.Weston()


def tearDownModule():
    weston.close()


def size(node):
    extents = node.queryComponent().getExtents(0)
    return extents.width, extents.height


class Wayland(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="typewriter-cwd-")
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self):
        self.errors = tempfile.TemporaryFile(mode="w+")
        # Under the sanitizers: libwayland-client and Qt's Wayland plugin leave
        # a few of their allocations to the end of the process. The program's
        # own code is the same as on X11, whose tests look for its leaks.
        environment = dict(os.environ)
        environment["ASAN_OPTIONS"] = ":".join(
            option for option in (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0") if option)
        self.program = dt.Program(BINARY, self.folder, environment=environment, errors=self.errors,
                                  x11=False)
        self.process = self.program.process
        self.app = dt.wait_for(lambda: at.application(self.process.pid), 30)
        self.assertIsNotNone(self.app, "the program is in the accessibility tree")
        self.main = dt.wait_for(lambda: self.window_with("Exit"), 30)
        self.assertIsNotNone(self.main, "the main window shows")

    def titles(self):
        return [window["title"] for window in weston.toplevels(self.process.pid)]

    def window_with(self, button):
        """The showing top-level window that holds the named button."""
        for frame in at.find(self.app, "frame"):
            if at.showing(frame) and at.find(frame, "push button", button):
                return frame
        return None

    def boxes(self):
        return at.error_boxes(self.app)

    def open_about(self):
        at.press(at.find(self.main, "menu item", "Creator")[0])
        about = dt.wait_for(lambda: self.window_with("Close"), 30)
        self.assertIsNotNone(about, "About > Creator opens the About window")
        return about

    def exit(self):
        at.press(at.find(self.main, "push button", "Exit")[0])
        code = self.program.exit_code(30)
        self.errors.seek(0)
        errors = self.errors.read()
        self.assertEqual(code, 0, "Exit ends the program with status 0: " + errors[-3000:])

    def test_windows_are_as_described_and_show_the_pictures(self):
        for name in ("pic1.bmp", "pic2.bmp"):
            shutil.copy(os.path.join(PICTURES, name), self.folder)
        self.start()
        [memo] = at.find(self.main, "text")
        self.assertTrue(at.showing(memo))
        self.assertEqual(size(memo), (313, 81))
        [exit_button] = at.find(self.main, "push button", "Exit")
        self.assertEqual(size(exit_button), (75, 25))
        [about_item] = at.find(self.main, "menu item", "About")
        self.assertTrue(at.showing(about_item))
        self.assertEqual([item.name for item in at.find(about_item, "menu item")],
                         ["About", "Creator"])

        # The frame is the program's own here; with it the window has the
        # described outer size, wherever the compositor put it. The compositor
        # knows it by the desktop entry's name.
        main = dt.wait_for(lambda: [window for window in weston.toplevels(self.process.pid)
                                    if window["frame"][2:] == MAIN_SIZE], 30, 0.2)
        self.assertTrue(main, f"the main window is {MAIN_SIZE}: "
                        f"{weston.toplevels(self.process.pid)}")
        [main] = main
        self.assertEqual(main["app_id"], "typewriter")
        icon = weston.colours(main["frame"]).get(dt.ICON_BODY, 0)
        self.assertGreater(icon, ICON_PIXELS, "the title bar shows the program's icon")

        about = self.open_about()
        self.assertTrue(at.showing(at.find(about, "push button", "Close")[0]))
        about_window = dt.wait_for(lambda: [window for window in weston.toplevels(self.process.pid)
                                            if window["title"] == "About"], 30, 0.2)
        self.assertTrue(about_window, "the compositor shows the About window")
        self.assertEqual((about_window[0]["app_id"], about_window[0]["frame"][2:]),
                         ("typewriter", ABOUT_SIZE))
        seen = set()

        def both_pictures():
            counts = weston.colours()
            seen.update(c for c in (BLUE, ORANGE) if counts.get(c, 0) > PICTURE_PIXELS)
            return seen == {BLUE, ORANGE}
        self.assertTrue(dt.wait_for(both_pictures, 60, 0.1), f"both pictures show: saw {seen}")
        if SHOTS:
            weston.screenshot(os.path.join(SHOTS, "wayland.png"))

        at.press(at.find(about, "push button", "Close")[0])
        self.assertTrue(dt.wait_for(lambda: self.window_with("Close") is None, 30),
                        "Close hides the About window")
        self.assertTrue(dt.wait_for(lambda: "About" not in self.titles(), 30, 0.2),
                        "the compositor no longer shows the About window")
        self.assertIsNone(self.process.poll(), "closing About leaves the program running")
        self.exit()

    def test_the_picture_timer_starts_when_about_is_shown(self):
        self.start()
        # Nothing reads the missing pictures before the About window is shown.
        self.assertIsNone(dt.wait_for(self.boxes, 1.0), "no error box before About shows")
        self.open_about()
        boxes = dt.wait_for(self.boxes, 30)
        self.assertTrue(boxes, "an error box appears")
        self.assertTrue(dt.wait_for(lambda: "typewriter" in self.titles(), 30, 0.2),
                        "the compositor shows the error box")
        labels = {node.name for node in at.find(boxes[0], "label")}
        self.assertTrue(dt.MISSING_PICTURES & labels, labels)
        # Exit ends the program while the box is open, as it does on X11.
        self.exit()


if __name__ == "__main__":
    dt.run_tests()
