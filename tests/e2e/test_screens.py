"""The real program's windows at twice the scale on small and large screens."""

import contextlib
import os

import desktop as dt
import program_test as pt
from program_test import (BINARY, SHOTS, ProgramTest, at, holds, near, setUpModule,
                          tearDownModule, window_centre)


class Screens(ProgramTest):
    """Both windows at twice the scale, on a screen of their own: on one too
    small for their described places each is moved in just as far as it needs,
    and the About window, wider than the screen, is as wide as the screen, its
    left edge on it and its Close button where it is described; on one large
    enough each is where it is described. Run under openbox and under xfwm4,
    whose frames of odd widths round to a pixel of the screen's here."""

    SCALE = 2
    # The outer places and sizes, at twice the scale.
    CASES = (("800x600x24", {"main": (128, 218, 672, 382), "About": (0, 210, 800, 390)}),
             ("1280x800x24", {"main": (432, 284, 672, 382), "About": (384, 214, 860, 390)}))
    CLOSE = (24, 112, 75, 25)

    def open_about_by_clicks(self):
        """About > Creator with the mouse, on the menu bar's first item and the
        one item of its drop-down."""
        x, y, _, _ = dt.client_area(self.program.main)
        dt.click(x + 15 * self.SCALE, y + 9 * self.SCALE)
        menus = dt.wait_for(lambda: [w for w in self.program.windows() if w != self.program.main])
        self.assertTrue(menus, "the About menu drops down")
        dt.click(*window_centre(menus[0]))
        about = dt.wait_for(lambda: self.program.window_with(lambda t: t == "About"))
        self.assertIsNotNone(about, "the About window appears")
        return about

    @contextlib.contextmanager
    def own_screen(self, screen):
        """A desktop of the suite's window manager on a screen of its own, for
        what starts meanwhile; the program started on it ends with it."""
        with dt.environment(dict(os.environ)):
            own = dt.Desktop(os.environ.get("TYPEWRITER_WINDOW_MANAGER", "openbox"), screen)
            try:
                yield
            finally:
                if self.program:
                    self.program.stop()
                    self.program = None
                own.close()

    def test_windows_are_moved_onto_the_screen_just_enough(self):
        for screen, places in self.CASES:
            with self.subTest(screen=screen), self.own_screen(screen):
                self.check_places(screen, places)

    def test_a_screen_of_one_pixel(self):
        """A screen of one pixel leaves no room for any frame: openbox, whose
        title bar there is 1,753,096 pixels tall by its word, and xfwm4 alike.
        The frame told is not trusted, and the main window opens holding its
        controls whole, with the margin below Exit that the text box has at
        its left."""
        with self.own_screen("1x1x24"):
            self.start()
            main = self.program.main
            [exit_button] = at.find(self.app, "push button", "Exit")
            _, top, _, height = at.extents(exit_button)
            _, client_top, _, _ = dt.client_area(main)
            least = (329, top - client_top + height + 8)
            self.assertTrue(holds(lambda: dt.client_area(main)[2:] == least),
                            (dt.client_area(main), least))
            self.assertIsNone(self.program.process.poll(), "the program runs on")

    def check_places(self, screen, places):
        with dt.environment({"QT_SCALE_FACTOR": str(self.SCALE)}):
            self.program = dt.Program(BINARY, self.folder)
        screen_width, screen_height = (int(n) for n in screen.split("x")[:2])
        about = None
        for name in ("main", "About"):
            window = self.program.main if name == "main" else self.open_about_by_clicks()
            about = window if name == "About" else None
            expected = places[name]
            self.assertTrue(holds(lambda: near(dt.frame_geometry(window), expected)),
                            (name, dt.frame_geometry(window), expected))
            # All of it on the screen.
            left, top, width, height = dt.frame_geometry(window)
            self.assertTrue(left >= 0 and top >= 0, name)
            self.assertTrue(left + width <= screen_width and top + height <= screen_height, name)
        if SHOTS:
            dt.screenshot(os.path.join(SHOTS, f"scaled-{screen}.png"))
        # Close is where it is described in the client area, however large that is.
        x, y, _, _ = dt.client_area(about)
        left, top, width, height = (n * self.SCALE for n in self.CLOSE)
        dt.click(x + left + width // 2, y + top + height // 2)
        self.assertTrue(dt.wait_for(lambda: self.program.window_with(lambda t: t == "About") is None),
                        "Close, where it is described, hides the About window")


if __name__ == "__main__":
    dt.run_tests()
