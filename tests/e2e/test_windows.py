"""The real program's windows maximised, restored and resized as a user does it,
and the keyboard handed back to the main window as the About window closes."""

import itertools
import subprocess

import desktop as dt
import program_test as pt
import programs
from program_test import ABOUT, MAIN, ProgramTest, at, holds, near, setUpModule, tearDownModule


class Windows(ProgramTest):
    """Both windows maximised and restored as a user does it, by a double-click
    on the title bar or by a pager's request to the window manager, and resized
    by a corner. Run under openbox and under xfwm4."""

    WAYS = {
        "title bar double-click": (lambda window: dt.double_click(*dt.title_bar_point(window)),
                                   lambda window: dt.double_click(*dt.title_bar_point(window))),
        "window manager request": (dt.ask_to_maximise,
                                   lambda window: dt.ask_to_maximise(window, False)),
    }

    def both_windows(self):
        """The main window and the About window, each with the name of its button
        and its described geometry, once both are where they are described."""
        program = self.start()
        about = self.open_about_by_keys("F10", "Down")
        windows = ((program.main, "Exit", MAIN), (about, "Close", ABOUT))
        for window, _, described in windows:
            self.assertTrue(holds(lambda: near(dt.frame_geometry(window), described)),
                            dt.frame_geometry(window))
        return windows

    def button_place(self, window, name):
        """Where the window's button sits in its client area."""
        [button] = [node for node in at.find(self.app, "push button", name) if at.showing(node)]
        left, top, _, _ = at.extents(button)
        x, y, _, _ = dt.client_area(window)
        return left - x, top - y

    def test_maximise_then_restore_at_the_first_try(self):
        for way, (maximise, restore) in self.WAYS.items():
            for window, button, _ in self.both_windows():
                with self.subTest(way=way, window=button):
                    self.assertTrue(dt.activate(window))
                    before = dt.frame_geometry(window)
                    place = self.button_place(window, button)
                    maximise(window)
                    self.assertTrue(holds(lambda: dt.maximised(window) and
                                          dt.frame_geometry(window) == dt.work_area()),
                                    (dt.window_states(window), dt.frame_geometry(window)))
                    self.assertEqual(self.button_place(window, button), place,
                                     "the controls stay at the top left")
                    restore(window)
                    self.assertTrue(holds(lambda: not dt.maximised(window) and
                                          dt.frame_geometry(window) == before),
                                    (dt.window_states(window), dt.frame_geometry(window), before))
            self.program.stop()

    def test_a_size_dragged_by_the_corner_holds(self):
        for window, button, _ in self.both_windows():
            with self.subTest(window=button):
                self.assertTrue(dt.activate(window))
                left, top, width, height = dt.frame_geometry(window)
                place = self.button_place(window, button)
                dragged = (left, top, width + 60, height + 40)
                dt.corner_drag(window, 60, 40)
                self.assertTrue(holds(lambda: dt.frame_geometry(window) == dragged),
                                (dt.frame_geometry(window), dragged))
                self.assertEqual(self.button_place(window, button), place)
                dt.ask_to_maximise(window)
                self.assertTrue(dt.wait_for(lambda: dt.maximised(window)))
                dt.ask_to_maximise(window, False)
                self.assertTrue(holds(lambda: not dt.maximised(window) and
                                      dt.frame_geometry(window) == dragged),
                                (dt.frame_geometry(window), dragged))
        # The About window opened again has the size and place the user left it at.
        dt.key("alt+c")
        self.assertTrue(dt.wait_for(lambda: self.program.window_with(lambda t: t == "About") is None))
        about = self.open_about_by_keys("F10", "Down")
        self.assertTrue(holds(lambda: dt.frame_geometry(about) == dragged),
                        (dt.frame_geometry(about), dragged))

    def test_no_window_is_dragged_smaller_than_its_controls(self):
        """Dragged smaller, each window stops where its controls end with
        their margins: 329 pixels right in both windows, and below the button
        the margin the controls have at their left; or at the size it opened
        at, where its frame left less than that."""
        margins = {"Exit": 8, "Close": 24}
        for window, button, _ in self.both_windows():
            with self.subTest(window=button):
                self.assertTrue(dt.activate(window))
                _, _, width, height = dt.client_area(window)
                place = self.button_place(window, button)
                [node] = [node for node in at.find(self.app, "push button", button)
                          if at.showing(node)]
                least = (min(width, 329), min(height, place[1] + at.extents(node)[3] + margins[button]))
                dt.corner_drag(window, -400, -300)
                self.assertTrue(holds(lambda: dt.client_area(window)[2:] == least),
                                (dt.client_area(window), least))
                self.assertEqual(self.button_place(window, button), place)
                # It may grow again.
                dt.corner_drag(window, 50, 30)
                grown = (least[0] + 50, least[1] + 30)
                self.assertTrue(holds(lambda: dt.client_area(window)[2:] == grown),
                                (dt.client_area(window), grown))

    def test_the_about_window_closed_hands_the_keyboard_to_the_main_window(self):
        """After the user has been in another program and come back to the About
        window, Escape or Alt+C closes it and the main window has
        the keyboard, and keeps it. The window manager may hand it on by its own
        rule as the About window goes (xfwm4 gave it to the other program now
        and then), so the round is run several times."""
        program = self.start()
        # Out of the way of the program's windows.
        other = programs.Popen(["xev", "-geometry", "120x120+0+600"], stdout=subprocess.DEVNULL)
        self.addCleanup(dt.stop, other)
        xev = dt.wait_for(lambda: [int(w) for w in dt.run(
            "xdotool", "search", "--onlyvisible", "--name", "^Event Tester$").split()])
        self.assertTrue(xev, "the other program shows")
        for round, key in zip(range(8), itertools.cycle(("Escape", "alt+c"))):
            with self.subTest(round=round, key=key):
                about = self.open_about_by_keys("F10", "Down")
                self.assertTrue(dt.activate(xev[0]), "the other program is active")
                self.assertTrue(dt.activate(about), "the user comes back to the About window")
                [close] = [node for node in at.find(self.app, "push button", "Close")
                           if at.showing(node)]
                self.assertTrue(dt.wait_for(lambda: at.focused(close), 10), "Close has the focus")
                dt.key(key)
                self.assertTrue(dt.wait_for(lambda: about not in program.windows(), 10),
                                f"{key} closes the About window")
                self.assertTrue(holds(lambda: dt.active_window() == program.main, 10),
                                f"the main window has the keyboard: {dt.active_window()}")


if __name__ == "__main__":
    dt.run_tests()
