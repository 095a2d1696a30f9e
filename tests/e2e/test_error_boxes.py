"""The real program's error boxes as a user meets them."""

import itertools
import os
import re
import subprocess
import shutil
import time

import desktop as dt
import program_test as pt
import programs
from program_test import PICTURES, ProgramTest, at, sample, setUpModule, tearDownModule

def atoms(window, name):
    """The atoms a window's property lists, in order; none when it is not set."""
    value = dt.window_property(window, name)
    return value.partition("=")[2].replace(",", " ").split() if "=" in value else []


def transient_for(window):
    """The window that the window's WM_TRANSIENT_FOR names, if it names one."""
    match = re.search(r"window id # (0x[0-9a-f]+)", dt.window_property(window, "WM_TRANSIENT_FOR"))
    return int(match.group(1), 16) if match else None


def uncovered_point(window, covers, inset=8, step=4):
    """A point inside the window, away from its frame and its menu bar, that none
    of the rectangles (windows, or left, top, width and height) covers."""
    rectangles = [dt.unless_gone(lambda: dt.frame_geometry(c)) if isinstance(c, int) else c
                  for c in covers]
    rectangles = [rectangle for rectangle in rectangles if rectangle]
    left, top, width, height = dt.frame_geometry(window)
    for y in range(top + height - inset, top + 50, -step):
        for x in range(left + inset, left + width - inset, step):
            if not any(rx - 2 <= x < rx + rw + 2 and ry - 2 <= y < ry + rh + 2
                       for rx, ry, rw, rh in rectangles):
                return x, y
    raise AssertionError("the window is covered")


def told_focus(app):
    """The role and name of every node of the program that assistive tools are
    told is active or focused, in the tree's order."""
    told = []

    def walk(node):
        state = dt.unless_gone(node.getState)
        if state and (state.contains(at.pyatspi.STATE_ACTIVE)
                      or state.contains(at.pyatspi.STATE_FOCUSED)):
            told.append((node.getRoleName(), node.name))
        for child in at.children(node):
            dt.unless_gone(lambda: walk(child))

    dt.unless_gone(lambda: walk(app))
    return told


class ErrorBoxes(ProgramTest):
    """The error boxes as a user meets them, with real input. Run under openbox
    and under xfwm4, as a box must tell any window manager what it blocks."""

    BOTH = sorted(dt.MISSING_PICTURES)

    def test_each_missing_picture_is_reported_once(self):
        """In a folder without the pictures each is reported once, however its
        box is dismissed, and one box at a time; then the About window closes
        by any means and, hidden, reports nothing more. Creator again reports
        them again."""
        for name in ("pic1.bmp", "pic2.bmp"):
            os.remove(os.path.join(self.folder, name))
        program = self.start()
        dismissals = itertools.cycle(("Return", "Escape", "OK clicked", "alt+F4"))
        for close in ("Close button", "alt+c", "close box", "alt+F4"):
            with self.subTest(close=close):
                about = self.open_about()
                reported = []
                while sorted(set(reported)) != self.BOTH and len(reported) < 4:
                    box = dt.wait_for(self.error_box)
                    self.assertTrue(box, f"a box for each missing file: saw {reported}")
                    self.assertTrue(dt.wait_for(lambda: dt.active_window() == box, 10),
                                    "the box has the focus")
                    texts = dt.wait_for(self.error_box_texts, 10)
                    self.assertTrue(texts and len(texts) == 2, texts)
                    message, line = texts
                    reported.append(message)
                    self.assertEqual(line, self.missing(message.split()[-1][:-1]),
                                     "the file with its folder, and why")
                    shown = [w for w in program.windows() if w != program.main
                             and dt.unless_gone(lambda: dt.title(w)) == "typewriter"]
                    self.assertEqual(shown, [box], "one box at a time")
                    dismissal = next(dismissals)
                    if dismissal == "OK clicked":
                        [ok] = [node for node in at.find(self.app, "push button", "OK")
                                if at.showing(node)]
                        dt.click(*at.centre(ok))
                    else:
                        dt.key(dismissal)
                    self.assertTrue(dt.wait_for(lambda: box not in program.windows(), 10),
                                    f"{dismissal} dismisses the box")
                self.assertEqual(sorted(reported), self.BOTH)
                self.assertIsNone(dt.wait_for(self.error_box, 2), "no box comes back")
                self.assertTrue(dt.activate(about))
                if close == "Close button":
                    [button] = at.find(self.app, "push button", "Close")
                    dt.click(*at.centre(button))
                elif close == "close box":
                    dt.click(*dt.close_box(about))
                else:
                    dt.key(close)
                self.assertTrue(dt.wait_for(lambda: about not in program.windows(), 10),
                                f"{close} closes the About window")
                self.assertIsNone(dt.wait_for(self.error_box, 2), "no box while About is hidden")

    def hide_about(self, program, about):
        self.assertTrue(dt.wait_for(lambda: dt.active_window() == about, 10))
        dt.key("alt+c")
        self.assertTrue(dt.wait_for(lambda: about not in program.windows(), 10))

    def start_with_about(self, shown):
        """Starts the program and opens About > Creator, then closes the About
        window again unless it is to stay shown: the program and the window."""
        program = self.start()
        self.addCleanup(program.stop)
        about = self.open_about()
        if not shown:
            self.hide_about(program, about)
        return program, about

    def test_what_each_box_tells_the_window_manager(self):
        """A box for the About window on show is a dialog, modal to it and
        transient for it; a box for the hidden About window is a plain window,
        transient for nothing, which blocks nothing."""
        for about_shown in (True, False):
            with self.subTest(about="shown" if about_shown else "hidden"):
                shutil.copy(os.path.join(PICTURES, "pic1.bmp"), self.folder)
                program, about = self.start_with_about(about_shown)
                os.remove(os.path.join(self.folder, "pic1.bmp"))
                box = dt.wait_for(self.error_box)
                self.assertTrue(box, "an error box opens")
                told = (transient_for(box), atoms(box, "_NET_WM_WINDOW_TYPE")[:1],
                        "_NET_WM_STATE_MODAL" in atoms(box, "_NET_WM_STATE"))
                if about_shown:
                    self.assertEqual(told, (about, ["_NET_WM_WINDOW_TYPE_DIALOG"], True))
                else:
                    self.assertEqual(told, (None, ["_NET_WM_WINDOW_TYPE_NORMAL"], False))
                program.stop()

    def test_a_box_waits_while_the_user_is_in_another_program(self):
        """With the user at work in another program, a failure opens no box and
        tells assistive tools of nothing active or focused: the program asks for
        attention on the About window it belongs to or, that hidden, on the main
        window, which a taskbar lists, and the other program keeps the keyboard.
        A click into the program opens the box, active with OK focused."""
        for about_shown in (True, False):
            with self.subTest(about="shown" if about_shown else "hidden"):
                shutil.copy(os.path.join(PICTURES, "pic1.bmp"), self.folder)
                program, about = self.start_with_about(about_shown)
                # Out of the way of the program's windows.
                other = programs.Popen(["xev", "-geometry", "120x120+0+600"],
                                       stdout=subprocess.DEVNULL)
                self.addCleanup(dt.stop, other)
                xev = dt.wait_for(lambda: [int(w) for w in dt.run(
                    "xdotool", "search", "--onlyvisible", "--name", "^Event Tester$").split()])
                self.assertTrue(xev and dt.activate(xev[0]))
                self.assertTrue(dt.wait_for(lambda: not told_focus(self.app), 10),
                                "the program sees that another one is active")
                listener = at.Listener(program.process.pid)
                self.addCleanup(listener.close)
                os.remove(os.path.join(self.folder, "pic1.bmp"))
                asking = about if about_shown else program.main
                self.assertTrue(dt.wait_for(lambda: "_NET_WM_STATE_DEMANDS_ATTENTION" in
                                            atoms(asking, "_NET_WM_STATE"), 20),
                                "the program asks for attention")
                listener.listen(2)
                self.assertEqual(told_focus(self.app), [], "nothing active or focused")
                self.assertEqual([event for _, event, _ in listener.events
                                  if event in ("focus:", "window:activate")
                                  or event.startswith(("object:state-changed:active",
                                                       "object:state-changed:focused"))], [],
                                 "no activation or focus told")
                self.assertEqual(dt.active_window(), xev[0], "the other program keeps the keyboard")
                self.assertIsNone(self.error_box(), "no box while the user is elsewhere")
                buttons = [at.extents(button) for button in at.find(self.app, "push button")
                           if at.showing(button)]
                dt.click(*uncovered_point(asking, [w for w in program.windows() if w != asking]
                                          + buttons))
                box = dt.wait_for(self.error_box, 20)
                self.assertTrue(box, "the click opens the box")
                self.assertTrue(dt.wait_for(lambda: dt.active_window() == box, 10),
                                "the box has the keyboard")
                # Qt's bridge also tells the panel inside the box active.
                self.assertTrue(dt.wait_for(lambda: {
                    (role, name) for role, name in told_focus(self.app) if role != "panel"}
                    == {("alert", "typewriter"), ("push button", "OK")}, 10),
                    f"the box is active and OK focused: {told_focus(self.app)}")
                dt.key("Return")
                self.assertTrue(dt.wait_for(lambda: box not in program.windows(), 10),
                                "Return dismisses it")
                dt.stop(other)
                program.stop()

    def test_main_window_stays_usable_while_a_box_is_open(self):
        """A box left open must never keep the user from ending the program
        with real input, whether it blocks the About window or, opened while
        that was hidden, nothing."""
        for about_shown in (True, False):
            for way in pt.WAYS_TO_END:
                with self.subTest(about="shown" if about_shown else "hidden", way=way):
                    self.check_exit_while_a_box_is_open(about_shown, way)

    def check_exit_while_a_box_is_open(self, about_shown, way):
        for name in ("pic1.bmp", "pic2.bmp"):
            shutil.copy(os.path.join(PICTURES, name), self.folder)
        program = self.start()
        self.addCleanup(program.stop)
        if about_shown:
            # Two seconds into a memo cycle, which has some nine to go: the
            # About window will cover the memo, and only re-arming can bring
            # it back to fewer characters than it has now.
            self.assertTrue(self.memo_starts_over())
            time.sleep(2)
            typed = self.memo_ink()
        about = self.open_about()
        if not about_shown:
            self.hide_about(program, about)
        for name in ("pic1.bmp", "pic2.bmp"):
            dt.clear(os.path.join(self.folder, name))
        box = dt.wait_for(self.error_box)
        self.assertTrue(box, "an error box opens")
        [exit_button] = at.find(self.app, "push button", "Exit")
        dt.click(*uncovered_point(program.main, [w for w in program.windows() if w != program.main]
                                  + [at.extents(exit_button)]))
        self.assertTrue(dt.wait_for(lambda: dt.active_window() == program.main, 10),
                        "the main window takes the click")
        if about_shown:
            inks = [ink for _, ink in sample(self.memo_ink, 2.0)]
            self.assertLess(min(inks), typed, "the click re-arms the marquees")
        self.assertIn(box, program.windows(), "the box is still open")
        self.end_program(way)


if __name__ == "__main__":
    dt.run_tests()
