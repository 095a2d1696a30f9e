"""End-to-end tests of the real program under Xvfb with a window manager."""

import errno
import itertools
import os
import re
import subprocess
import shutil
import tempfile
import threading
import time
import unittest

import desktop as dt
import program_test as pt
from program_test import (BINARY, PICTURES, ProgramTest, cycle, follows_ticks, follows_typing,
                          sample, sample_title)

SHOTS = os.environ.get("TYPEWRITER_SCREENSHOTS")
CAPTION, MEMO = dt.CAPTION, dt.MEMO
BLUE, ORANGE = dt.BLUE, dt.ORANGE
# The manual page, which tells the user how fast each marquee types.
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs",
                      "typewriter.1.in")

at = None


def setUpModule():
    global at
    at = pt.start_desktop()


def tearDownModule():
    pt.close_desktop()


def mean_period(changes):
    """Seconds a character, from texts sampled within one cycle of typing."""
    (t0, first), (t1, last) = changes[0], changes[-1]
    return (t1 - t0) / max(1, len(last) - len(first))


def promised_periods():
    """The seconds a character that the manual page promises, the title's first,
    then the memo's."""
    with open(MANUAL) as manual:
        return [int(milliseconds) / 1000 for milliseconds in
                re.findall(r"one character every\s+(\d+)\s+milliseconds", manual.read())]


def next_reset(read, timeout):
    """When read(), the ink of a marquee's target, next falls to under half of
    what it was, once it has been seen to grow: the tick that starts the typing
    over, also when a busy machine samples too seldom to see the single space,
    and not a window that is painted for the first time. None if that does not
    come within the timeout."""
    end = time.monotonic() + timeout
    grown = False
    before = None
    while time.monotonic() < end:
        ink = dt.unless_gone(read)
        if ink is not None:
            if grown and ink < before / 2:
                return time.monotonic()
            grown = grown or (before is not None and ink > before > 0)
            before = ink
        time.sleep(0.005)
    return None


class MainWindow(ProgramTest):
    def test_title_types_the_caption_then_cycles(self):
        program = self.start()
        changes = sample_title(program.main, 5.0)
        titles = [value for _, value in changes]
        # An empty title shows as the program's name until the first tick.
        if titles and titles[0] == "typewriter":
            titles = titles[1:]
            changes = changes[1:]
        expected = cycle("", CAPTION) + cycle(" ", CAPTION) + cycle(" ", CAPTION)
        self.assertTrue(follows_ticks(titles, expected), titles)
        self.assertIn(CAPTION, titles)
        self.assertIn(" ", titles)
        self.assertIn(" C", titles)
        first_cycle = [change for change in changes if not change[1].startswith(" ")]
        self.assertGreater(len(first_cycle), 5)
        # Each tick is due an interval after the one before, however late that
        # one came, so the mean over a cycle stays at the interval on a busy
        # machine too (measured 0.099-0.100 s with twice as many busy loops as
        # cores): the bounds catch an interval a third off either way.
        period = mean_period(first_cycle)
        self.assertTrue(0.08 <= period <= 0.13, f"{period:.3f} s a character")

    def test_memo_types_the_credits(self):
        # What it types is checked letter by letter on the offscreen platform;
        # here the screen shows the typing, a character a tick.
        self.start()
        changes = sample(self.memo_ink, 4.0)
        inks = [value for _, value in changes]
        self.assertTrue(follows_typing(inks), inks)
        self.assertGreater(len(inks), 20, "the typing shows on the screen")
        period = (changes[-1][0] - changes[0][0]) / (len(changes) - 1)
        self.assertTrue(0.063 <= period <= 0.35, f"{period:.3f} s a character")

    def test_memo_keeps_its_pace_through_a_cycle(self):
        # From one reset to the next the memo takes a tick for each character of
        # the credits and one for the reset. Each tick is due an interval after
        # the one before, however late that one came, so their mean stays at
        # the interval on a busy machine too: the bounds catch an interval a
        # third off either way of the pace the manual page promises.
        self.start()
        interval = promised_periods()[1]
        ticks = len(cycle(" ", MEMO))
        first = next_reset(self.memo_ink, 20 + 2 * ticks * interval)
        self.assertIsNotNone(first, "the memo starts over once it has typed the credits")
        second = next_reset(self.memo_ink, 2 * ticks * interval)
        self.assertIsNotNone(second, "the memo starts over within twice its cycle")
        period = (second - first) / ticks
        self.assertTrue(interval * 2 / 3 <= period <= interval * 4 / 3,
                        f"{period:.4f} s a character, {interval:.3f} s promised")

    def test_arguments_are_not_read(self):
        # Qt would take these for itself; the program passes it none of them.
        # On the offscreen platform no window would appear on this display.
        program = self.start(["-platform", "offscreen", "-geometry", "10x10+0+0"])
        dt.wait_for(lambda: dt.frame_geometry(program.main)[2:] == (336, 191), 10)
        self.assertEqual(dt.frame_geometry(program.main)[2:], (336, 191))

    def test_main_window_is_as_described(self):
        program = self.start()
        dt.wait_for(lambda: dt.frame_geometry(program.main) == (216, 142, 336, 191), 10)
        self.assertEqual(dt.frame_geometry(program.main), (216, 142, 336, 191))
        # The controls sit where the design puts them, counted from the client
        # area below the menu bar.
        x, y, _, _ = dt.client_area(program.main)
        [bar] = at.find(self.app, "menu bar")
        top = y + at.extents(bar)[3]
        [button] = at.find(self.app, "push button", "Exit")
        for node, described in ((self.memo(), (8, 24, 313, 81)), (button, (128, 112, 75, 25))):
            left, upper, width, height = at.extents(node)
            self.assertEqual((left - x, upper - top, width, height), described, node.name)
        # Its text is 11 pixels high: with the face's ascent and descent, a
        # line of it takes some 13.
        first, second = (self.memo().queryText().getCharacterExtents(offset, 0)
                         for offset in (0, len(at.lines(self.memo())[0])))
        self.assertTrue(12 <= second[1] - first[1] <= 14, (first, second))

    def test_the_window_still_listens_to_its_properties_after_typing(self):
        """The program hears other clients change its window's properties, as a
        window manager does when it maximises or minimises the window or changes
        its frame, at every moment, the writes of its own title included. On an
        X server without a window manager no other client listens to the window:
        what is listened to there is what the program listens to."""
        xvfb, display = dt.start_xvfb()
        self.addCleanup(dt.stop, xvfb)
        program = dt.Program(BINARY, self.folder, environment=dict(os.environ, DISPLAY=display),
                             x11=False)
        self.addCleanup(program.stop)
        windows = dt.wait_for(lambda: program.windows(display))
        self.assertTrue(windows, "the main window shows")
        titles = set()

        def typed_a_cycle():
            titles.add(dt.unless_gone(lambda: dt.title(windows[0], display)))
            return CAPTION in titles and " C" in titles
        self.assertTrue(dt.wait_for(typed_a_cycle, 30, 0.005), titles)
        listened = []
        for _ in range(50):
            listened.append(dt.listened_to_properties(windows[0], display))
            time.sleep(0.02)
        self.assertTrue(all(listened), listened)

    def test_switching_to_another_program_and_back_does_not_rearm(self):
        program = self.start()
        # Early in a memo cycle, so that it has seconds to go before its reset:
        # a little after a single space, which has no ink.
        self.assertTrue(dt.wait_for(lambda: self.memo_ink() == 0, 30, 0.005))
        time.sleep(1)
        other = subprocess.Popen(["xev"], stdout=subprocess.DEVNULL)
        try:
            xev = dt.wait_for(lambda: [int(w) for w in dt.run(
                "xdotool", "search", "--onlyvisible", "--name", "^Event Tester$").split()])
            self.assertTrue(xev)
            before = self.memo_ink()
            self.assertTrue(dt.activate(xev[0]))
            self.assertTrue(dt.activate(program.main))
            changes = sample(self.memo_ink, 1.5)
        finally:
            dt.stop(other)
        # Arming would start the memo over from a single space. The first
        # sample is the ink before the switch again when no tick came between,
        # or when it typed a space.
        inks = [before] + [value for _, value in changes]
        if len(inks) > 1 and inks[1] == before:
            del inks[1]
        self.assertGreater(before, 0)
        self.assertTrue(follows_typing(inks) and 0 not in inks, inks)

    def test_ways_to_end_the_program(self):
        for way in pt.WAYS_TO_END:
            with self.subTest(way=way):
                program = self.start()
                self.open_about()
                self.assertTrue(dt.activate(program.main))
                self.end_program(way)


    def test_f10_opens_the_menu_as_a_tap_of_alt_does(self):
        for first, then in (("F10", "Return"), ("F10", "Down"), ("alt", "Down")):
            with self.subTest(keys=f"{first}, {then}, Return"):
                program = self.start()
                self.addCleanup(program.stop)
                self.assertTrue(dt.activate(program.main))
                [about] = at.find(self.app, "menu item", "About")
                x, y, _, height = at.extents(about)
                inside = x + 3, y + height // 2
                plain = dt.screen_pixel(*inside)
                dt.key(first)
                self.assertTrue(dt.wait_for(lambda: at.focused(about), 10), "About is highlighted")
                self.assertTrue(dt.wait_for(lambda: dt.screen_pixel(*inside) != plain, 10),
                                "the highlight shows")
                self.assertFalse([item for item in at.find(self.app, "menu item", "Creator")
                                  if at.showing(item)], "the drop-down waits for Down or Return")
                dt.key(then)
                self.assertTrue(dt.wait_for(lambda: [item for item in at.find(self.app, "menu item", "Creator")
                                                     if at.showing(item) and at.focused(item)], 10))
                self.assertIsNone(program.window_with(lambda t: t == "About"))
                dt.key("Return")
                self.assertTrue(dt.wait_for(lambda: program.window_with(lambda t: t == "About")))
                program.stop()

    def test_the_same_key_again_leaves_an_open_drop_down(self):
        for key in ("F10", "alt"):
            with self.subTest(key=key):
                program = self.start()
                self.addCleanup(program.stop)
                self.assertTrue(dt.activate(program.main))
                memo = self.memo()
                [about] = at.find(self.app, "menu item", "About")
                dt.key(key)
                self.assertTrue(dt.wait_for(lambda: at.focused(about), 10), "About is highlighted")
                dt.key("Return")
                creator = dt.wait_for(lambda: [item for item in at.find(self.app, "menu item", "Creator")
                                               if at.showing(item)], 10)
                self.assertTrue(creator, "Return drops the menu down")
                dt.key(key)
                self.assertTrue(dt.wait_for(lambda: not at.showing(creator[0]) and at.focused(memo), 10),
                                f"{key} closes the drop-down and gives the text box its focus back")
                self.assertFalse(at.focused(about))
                dt.key("Return")
                self.assertIsNone(dt.wait_for(lambda: program.window_with(lambda t: t == "About"), 1))
                program.stop()

    def test_one_accessible_application_under_the_gtk_theme(self):
        # On a GNOME desktop Qt takes GTK's theme, and GTK would register an
        # accessible application of its own, empty, ahead of the program's.
        with dt.environment({"XDG_CURRENT_DESKTOP": "GNOME"}):
            program = self.start()
        with open(f"/proc/{program.process.pid}/maps") as maps:
            self.assertIn("libqgtk3", maps.read(), "the program runs with GTK's theme")
        self.assertTrue(dt.wait_for(lambda: self.memo() and at.find(self.app, "frame", CAPTION)),
                        "the program's application is whole")
        self.assertEqual(at.applications(program.process.pid), [self.app])

    def test_windows_carry_the_program_icon(self):
        # The icon is built into the program: the desktop's icon theme is not
        # asked. Docks match the windows to the desktop entry by their class.
        program = self.start()
        about = self.open_about()
        for window in (program.main, about):
            icons = dt.window_icons(window)
            self.assertTrue(icons, "the window has an icon")
            self.assertTrue(any(dt.ICON_BODY in pixels for _, pixels in icons),
                            f"the icon is the program's: sizes {[size for size, _ in icons]}")
            self.assertIn('"typewriter", "typewriter"', dt.run("xprop", "-id", str(window), "WM_CLASS"))

    def test_assistive_tools_read_whole_messages_and_press_buttons(self):
        self.start()
        memo = self.memo()
        # The same at every read, while the marquees type.
        for _ in range(5):
            frames = [node for node in at.find(self.app, "frame") if at.showing(node)]
            self.assertEqual([frame.name for frame in frames], [CAPTION])
            self.assertEqual(at.text(memo), MEMO)
            self.assertEqual(memo.queryText().caretOffset, 0)
            time.sleep(0.15)
        self.assertTrue(memo.getState().contains(at.pyatspi.STATE_READ_ONLY))
        self.assertTrue(memo.getState().contains(at.pyatspi.STATE_FOCUSED))
        self.assertEqual(at.lines(memo)[0], MEMO[:len(at.lines(memo)[0])])
        self.assertGreater(len(at.lines(memo)), 2, "lines as the memo shows them")
        self.assertEqual("".join(at.lines(memo)), MEMO)
        self.assertEqual(len(at.find(self.app, "push button", "Exit")), 1)
        [about] = at.find(self.app, "menu item", "About")
        self.assertEqual([item.name for item in at.find(about, "menu item")], ["About", "Creator"])
        at.press(at.find(about, "menu item", "Creator")[0])
        self.assertTrue(dt.wait_for(lambda: self.program.window_with(lambda t: t == "About")))
        pictures = dt.wait_for(lambda: [node for node in at.find(self.app, "image", "Picture")
                                        if at.showing(node)])
        self.assertTrue(pictures, "the picture is an image with a name")
        # Described by the file on show, read when asked.
        descriptions = {"pic1.bmp, 193 by 105 pixels", "pic2.bmp, 193 by 105 pixels"}
        self.assertTrue(dt.wait_for(lambda: pictures[0].description in descriptions, 20),
                        pictures[0].description)
        [close] = at.find(self.app, "push button", "Close")
        at.press(close)
        self.assertTrue(dt.wait_for(lambda: self.program.window_with(lambda t: t == "About") is None))
        at.press(at.find(self.app, "push button", "Exit")[0])
        self.assertEqual(self.program.exit_code(), 0)

    def test_assistive_tools_hear_of_what_the_user_does_not_of_the_typing(self):
        program = self.start()
        listener = self.listener()
        seconds = 5
        listener.listen(seconds)
        self.assertLessEqual(len(listener.events), seconds, listener.events)

        dt.key("Tab")
        self.assertTrue(self.wait_for_event(listener, "focus:", "Exit"), listener.events)
        self.open_about()
        self.assertTrue(self.wait_for_event(listener, "window:activate", "About"), listener.events)
        self.assertTrue(self.wait_for_event(listener, "focus:", "Close"), listener.events)
        listener.listen(1)
        # The picture reloads ten times a second as the marquees type.
        heard = len(listener.events)
        listener.listen(seconds)
        self.assertLessEqual(len(listener.events) - heard, seconds, listener.events[heard:])
        self.assertTrue(dt.activate(program.main))
        self.assertTrue(self.wait_for_event(listener, "window:activate", CAPTION), listener.events)

    def test_keys_move_the_caret_that_assistive_tools_read(self):
        self.start()
        memo = self.memo()
        self.assertTrue(dt.wait_for(lambda: memo.getState().contains(at.pyatspi.STATE_FOCUSED)))
        listener = self.listener()
        dt.key("ctrl+Right")
        self.assertTrue(self.wait_for_event(listener, "object:text-caret-moved", "Credits"))
        self.assertEqual(memo.queryText().caretOffset, MEMO.index("marquee"))
        dt.key("shift+ctrl+Right")
        self.assertTrue(self.wait_for_event(listener, "object:text-selection-changed", "Credits"))
        text = memo.queryText()
        self.assertEqual(text.getNSelections(), 1)
        start, end = text.getSelection(0)
        self.assertEqual(MEMO[start:end], "marquee ")
        self.set_clipboard("other")
        dt.key("ctrl+c")
        self.assertTrue(dt.wait_for(lambda: dt.clipboard() == "marquee "), dt.clipboard())

    def test_copy_puts_the_credits_on_the_clipboard(self):
        for way in ("ctrl+c", "context menu, mouse", "context menu, keys", "menu key"):
            with self.subTest(way=way):
                program = self.start()
                memo = self.memo()
                self.set_clipboard("other")
                self.assertTrue(dt.wait_for(lambda: dt.clipboard() == "other"))
                dt.click(*at.centre(memo))
                listener = self.listener()
                if way == "ctrl+c":
                    dt.key("ctrl+c")
                else:
                    if way == "menu key":
                        dt.key("Menu")
                    else:
                        x, y = at.centre(memo)
                        dt.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "3")
                    menus = dt.wait_for(lambda: [w for w in program.windows() if w != program.main])
                    self.assertTrue(menus, "a context menu opens")
                    if way == "context menu, mouse":
                        dt.click(*window_centre(menus[0]))
                    else:
                        dt.key("Down")
                        self.assertTrue(self.wait_for_event(listener, "focus:", "Copy"),
                                        listener.events)
                        dt.key("Return")
                self.assertTrue(dt.wait_for(lambda: dt.clipboard() == MEMO), dt.clipboard())
                program.stop()
                self.program = None


class AboutWindow(ProgramTest):
    def test_pictures_alternate_at_random(self):
        program = self.start()
        if SHOTS:
            # Most of the credits typed: a reset, then some seven seconds.
            dt.wait_for(lambda: self.memo_ink() == 0, 20, 0.005)
            time.sleep(7)
            dt.screenshot(os.path.join(SHOTS, "main.png"))
        about = self.open_about()
        x, y = self.picture_corner(about)
        colours = set()
        self.assertTrue(dt.wait_for(lambda: colours.add(dt.screen_pixel(x, y)) or
                                    {BLUE, ORANGE} <= colours, 20), colours)
        if SHOTS:
            dt.screenshot(os.path.join(SHOTS, "about.png"))
        [close] = at.find(self.app, "push button", "Close")
        self.assertTrue(at.showing(close))
        dt.key("alt+c")
        self.assertTrue(dt.wait_for(lambda: program.window_with(lambda t: t == "About") is None))
        self.assertIsNone(program.process.poll(), "closing About leaves the program running")

    def test_pictures_of_other_kinds_show_as_their_files_say(self):
        """Pictures of kinds the samples are not show their colours: a 16-bit
        5-5-5 white as white, not the 248,248,248 that moving its bits up would
        give; 2 bits a pixel; RLE24; colour masks with an alpha mask."""
        kinds = [("16-bit 5-5-5 white", 0xffffff, (16,)), ("2 bits a pixel", 0x2a8040, (2,)),
                 ("RLE24", 0xc03070, (24, "rle")), ("16-bit alpha bit fields", 0x336699, (16, "alpha")),
                 ("32-bit alpha bit fields", 0x8040c0, (32, "alpha"))]
        self.start()
        about = self.open_about()
        x, y = self.picture_corner(about)
        for name, colour, (bits, *compression) in kinds:
            with self.subTest(kind=name):
                for picture in ("pic1.bmp", "pic2.bmp"):
                    dt.single_colour_bitmap(os.path.join(self.folder, picture), bits, colour,
                                            *compression)
                shown = f"{colour:06x}"
                self.assertTrue(dt.wait_for(lambda: dt.screen_pixel(x, y) == shown
                                            and dt.screen_pixel(x + 150, y + 90) == shown, 20),
                                (dt.screen_pixel(x, y), dt.screen_pixel(x + 150, y + 90)))
                if SHOTS:
                    dt.screenshot(os.path.join(SHOTS, f"about-{bits}-bit-{colour:06x}.png"))

    def test_outer_geometry_holds_on_every_opening(self):
        program = self.start()
        described = (192, 107, 430, 195)
        openings = [(self.open_about, "alt+c"), (self.open_about_by_keys, "alt+F4"),
                    (self.open_about, "Close button"), (self.open_about_by_keys, "Escape")]
        for number, (open_about, close) in enumerate(openings, 1):
            with self.subTest(opening=number):
                about = open_about()
                dt.wait_for(lambda: near(dt.frame_geometry(about), described), 10)
                # Held, not passed through on the way to another size.
                time.sleep(0.5)
                self.assertTrue(near(dt.frame_geometry(about), described), dt.frame_geometry(about))
                if close == "Close button":
                    [button] = at.find(self.app, "push button", "Close")
                    dt.click(*at.centre(button))
                else:
                    dt.key(close)
                self.assertTrue(dt.wait_for(lambda: program.window_with(lambda t: t == "About") is None))
        self.assertEqual(dt.frame_geometry(program.main), (216, 142, 336, 191))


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

    def test_a_box_leaves_the_keyboard_with_another_program(self):
        """With the user at work in another program, a box opens without taking
        the keyboard from it, and asks for attention: its own, or that of the
        About window it is modal to, which a taskbar lists. A click gives it the
        keyboard."""
        for about_shown in (True, False):
            with self.subTest(about="shown" if about_shown else "hidden"):
                shutil.copy(os.path.join(PICTURES, "pic1.bmp"), self.folder)
                program, about = self.start_with_about(about_shown)
                # Out of the way of the boxes, which open in the middle.
                other = subprocess.Popen(["xev", "-geometry", "120x120+0+600"],
                                         stdout=subprocess.DEVNULL)
                self.addCleanup(dt.stop, other)
                xev = dt.wait_for(lambda: [int(w) for w in dt.run(
                    "xdotool", "search", "--onlyvisible", "--name", "^Event Tester$").split()])
                self.assertTrue(xev and dt.activate(xev[0]))
                self.assertTrue(dt.wait_for(lambda: not [
                    frame for frame in at.find(self.app, "frame")
                    if dt.unless_gone(lambda: frame.getState().contains(at.pyatspi.STATE_ACTIVE))],
                    10), "the program sees that another one is active")
                os.remove(os.path.join(self.folder, "pic1.bmp"))
                box = dt.wait_for(self.error_box)
                self.assertTrue(box, "an error box opens")
                asking = about if about_shown else box
                self.assertTrue(dt.wait_for(lambda: "_NET_WM_STATE_DEMANDS_ATTENTION" in
                                            atoms(asking, "_NET_WM_STATE"), 20),
                                "the program asks for attention")
                self.assertEqual(dt.active_window(), xev[0], "the other program keeps the keyboard")
                [label] = dt.wait_for(lambda: [node for open_box in at.error_boxes(self.app)
                                               for node in at.find(open_box, "label")
                                               if node.name.startswith("Cannot open")], 10)
                dt.click(*at.centre(label))
                self.assertTrue(dt.wait_for(lambda: dt.active_window() == box, 10),
                                "a click gives the box the keyboard")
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
            self.assertTrue(dt.wait_for(lambda: self.memo_ink() == 0, 30, 0.005))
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


class Faults(ProgramTest):
    """Whatever the picture files become while the About window shows them, the
    program never blocks or crashes, types on, and shows the next good file
    again."""

    def paths(self):
        return [os.path.join(self.folder, name) for name in ("pic1.bmp", "pic2.bmp")]

    def clear(self):
        for path in self.paths():
            dt.clear(path)

    def boxes(self):
        return at.error_boxes(self.app)

    def dismiss_boxes(self):
        self.assertTrue(dt.wait_for(lambda: at.close_boxes(self.app), 20, 0.2),
                        "the error box closes")

    def check_survives(self, program, seconds=1.5):
        titles = [title for _, title in sample_title(program.main, seconds)]
        self.assertIsNone(program.process.poll(), "the program runs on")
        self.assertGreaterEqual(len(titles), int(seconds * 5), "the caption types on")

    def test_pictures_replaced_while_shown(self):
        program = self.start()
        about = self.open_about()
        x, y = self.picture_corner(about)
        good = {}
        for path in self.paths():
            with open(path, "rb") as file:
                good[path] = file.read()
        green = os.path.join(self.folder, "green.bmp")
        dt.single_colour_bitmap(green, 8, 0x00ff00)
        with open(green, "rb") as file:
            green = file.read()

        def write(content):
            def make(path):
                with open(path, "wb") as file:
                    file.write(content)
            return make

        def fault(kind):
            return lambda path: dt.make_fault(kind, path, good[path])

        # A huge file announces a large picture of zeros: it shows black.
        faults = [("another valid kind", write(green), "00ff00")] + [
            (kind, fault(kind), "000000" if kind == "huge" else None) for kind in dt.faults()]
        for name, make, colour in faults:
            with self.subTest(fault=name):
                self.clear()
                for path in self.paths():
                    make(path)
                self.check_survives(program)
                if colour:
                    # A tick that came while the file was being made may have
                    # reported it in a box over the picture: OK it, as a user would.
                    self.assertTrue(dt.wait_for(lambda: at.close_boxes(self.app)
                                                and dt.screen_pixel(x, y) == colour, 20), name)
                self.clear()
                for path in self.paths():
                    write(good[path])(path)
                self.dismiss_boxes()
                seen = set()
                self.assertTrue(dt.wait_for(lambda: seen.add(dt.screen_pixel(x, y)) or
                                            {BLUE, ORANGE} & seen, 20), f"a good picture shows after {name}")

        with self.subTest(fault="rewritten while it is read"):
            stop = threading.Event()

            def rewrite():
                content = good[self.paths()[0]]
                while not stop.is_set():
                    for path in self.paths():
                        with open(path, "wb") as file:
                            file.write(content[:len(content) // 2])
                            file.flush()
                            file.write(content[len(content) // 2:])
            writer = threading.Thread(target=rewrite)
            writer.start()
            try:
                self.check_survives(program, 3)
            finally:
                stop.set()
                writer.join()
            self.dismiss_boxes()

        with self.subTest(fault="an error box left open"):
            self.clear()
            self.assertTrue(dt.wait_for(self.boxes, 20))
            self.check_survives(program, 5)
            for path in self.paths():
                write(good[path])(path)
            self.dismiss_boxes()

        with self.subTest(fault="the working folder removed"):
            shutil.rmtree(self.folder)
            self.check_survives(program, 2)
            self.assertTrue(dt.wait_for(self.boxes, 20), "the failure is reported")


class CommandLine(unittest.TestCase):
    """What the program says without a window: its help, its version, and that
    no display can be reached."""

    def run_program(self, arguments, binary=BINARY, **environment):
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
        env.update(environment)
        with tempfile.TemporaryDirectory() as folder:
            return subprocess.run([binary, *arguments], cwd=folder, env=env, capture_output=True,
                                  text=True, timeout=60)

    def test_help_and_version_need_no_display(self):
        # The usage says what the program does, where it looks for its pictures
        # and that it takes no other arguments; the first of the two counts.
        usage = ("Usage: typewriter", "pic1.bmp", "pic2.bmp", "folder the program is started in",
                 "no other arguments")
        version = f"typewriter {os.environ['TYPEWRITER_VERSION']}\n"
        for arguments, says in ((["--help"], usage), (["-x", "--help"], usage),
                                (["-x", "--version"], version), (["--version", "--help"], version)):
            with self.subTest(arguments=arguments):
                result = self.run_program(arguments)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                if says == version:
                    self.assertEqual(result.stdout, version)
                else:
                    for part in says:
                        self.assertIn(part, result.stdout)

    def test_help_and_version_say_when_they_cannot_be_written(self):
        # As GNU programs do: a full disk or a closed output is no answer given.
        def closed():
            os.close(1)
        for arguments, output, reason in ((["--help"], "/dev/full", "No space left on device"),
                                          (["--version"], "/dev/full", "No space left on device"),
                                          (["--help"], None, "Bad file descriptor")):
            with self.subTest(arguments=arguments, output=output or "closed"):
                with open(output or os.devnull, "w") as stdout:
                    result = subprocess.run([BINARY, *arguments], stdout=stdout,
                                            stderr=subprocess.PIPE, text=True, timeout=60,
                                            preexec_fn=None if output else closed)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, f"typewriter: write error: {reason}\n"))

    def test_a_start_that_fails_says_why_in_one_line(self):
        no_display = "no display to show windows on: "
        # The display that answers: only the platform plugin fails there.
        here = os.environ["DISPLAY"]
        with tempfile.TemporaryDirectory() as folder:
            renamed = os.path.join(folder, "schreibmaschine-\u00fc")
            shutil.copy(BINARY, renamed)
            cases = (
                ({}, BINARY, "typewriter: " + no_display + "neither DISPLAY nor WAYLAND_DISPLAY is set"),
                ({"DISPLAY": ":4242"}, BINARY, "typewriter: " + no_display + 'cannot reach DISPLAY=":4242"'),
                ({"WAYLAND_DISPLAY": "nowhere-4242"}, BINARY,
                 "typewriter: " + no_display + 'cannot reach WAYLAND_DISPLAY="nowhere-4242"'),
                ({"DISPLAY": ":4242", "WAYLAND_DISPLAY": "nowhere-4242"}, BINARY,
                 "typewriter: " + no_display + 'cannot reach DISPLAY=":4242" or WAYLAND_DISPLAY="nowhere-4242"'),
                ({"DISPLAY": ":4242", "QT_QPA_PLATFORM": "xcb"}, BINARY,
                 "typewriter: " + no_display + 'cannot reach DISPLAY=":4242" (QT_QPA_PLATFORM="xcb")'),
                ({"DISPLAY": here, "QT_QPA_PLATFORM": "nosuch"}, BINARY,
                 re.compile('typewriter: cannot start the platform plugin "nosuch": Could not find the '
                            r'Qt platform plugin "nosuch" in "" \(available: [^()]*\bxcb\b[^()]*\)')),
                ({}, renamed, "schreibmaschine-\u00fc: " + no_display
                 + "neither DISPLAY nor WAYLAND_DISPLAY is set"))
            for environment, binary, line in cases:
                with self.subTest(environment=environment, binary=os.path.basename(binary)):
                    result = self.run_program([], binary, **environment)
                    self.assertEqual((result.returncode, result.stdout), (1, ""), result.stderr)
                    if isinstance(line, str):
                        self.assertEqual(result.stderr, line + "\n")
                    else:
                        self.assertRegex(result.stderr, r"\A" + line.pattern + r"\n\Z")


def window_centre(window):
    x, y, width, height = dt.client_area(window)
    return x + width // 2, y + height // 2


def atoms(window, name):
    """The atoms a window's property lists, in order; none when it is not set."""
    value = dt.window_property(window, name)
    return value.partition("=")[2].replace(",", " ").split() if "=" in value else []


def transient_for(window):
    """The window that the window's WM_TRANSIENT_FOR names, if it names one."""
    match = re.search(r"window id # (0x[0-9a-f]+)", dt.window_property(window, "WM_TRANSIENT_FOR"))
    return int(match.group(1), 16) if match else None


def near(geometry, expected, slack=2):
    return all(abs(a - b) <= slack for a, b in zip(geometry, expected))


class Input(ProgramTest):
    """The text box and the buttons with real input, and the menu from the
    keyboard under each style."""

    def memo_points(self):
        """Points on the first line of the memo's text: near its start and further on."""
        x, y, width, height = at.extents(self.memo())
        return (x + 8, y + 12), (x + width - 40, y + 12)

    def copied(self):
        """What Ctrl+C in the memo puts on the clipboard."""
        self.set_clipboard("nothing yet")
        dt.key("ctrl+c")
        return dt.wait_for(lambda: (dt.clipboard() or "nothing yet") != "nothing yet"
                           and dt.clipboard(), 10)

    def selection(self):
        """What assistive tools see selected in the memo."""
        text = self.memo().queryText()
        start, end = text.getSelection(0) if text.getNSelections() else (0, 0)
        return MEMO[start:end]

    def test_mouse_selects_and_copy_takes_the_selection(self):
        self.start()
        self.assertTrue(dt.activate(self.program.main))
        start, end = self.memo_points()
        # The typing goes on meanwhile: a drag over the first line selects the
        # message's characters there, typed or still to come.
        dt.drag(start, end)
        selected = dt.wait_for(self.selection, 10)
        self.assertTrue(selected, "a drag selects part of the message")
        self.assertIn(selected, MEMO)
        self.assertLess(len(selected), len(MEMO))
        self.assertEqual(self.copied(), selected)
        self.assertEqual(dt.wait_for(lambda: dt.clipboard("primary"), 10), selected,
                         "the selection is offered as the primary selection")

        dt.double_click(*start)
        self.assertEqual(dt.wait_for(lambda: self.selection() == "This" and "This", 10), "This",
                         "a double-click selects a word")
        dt.shift_click(*end)
        extended = dt.wait_for(lambda: self.selection() != "This" and self.selection(), 10)
        self.assertTrue(extended and extended.startswith("This") and len(extended) > 4,
                        "Shift+click extends the selection")
        self.assertEqual(self.copied(), extended)

        # A click puts the caret and selects nothing: Copy takes the whole message.
        dt.click(*start)
        self.assertTrue(dt.wait_for(lambda: self.selection() == "", 10))
        self.assertEqual(self.copied(), MEMO)

    def test_keys_select_and_copy(self):
        self.start()
        self.assertTrue(dt.activate(self.program.main))
        self.assertTrue(dt.wait_for(lambda: at.focused(self.memo()), 10))
        dt.key("ctrl+End", "shift+ctrl+Left")
        self.assertEqual(dt.wait_for(self.selection, 10), "example")
        self.assertEqual(self.copied(), "example")

    def test_return_and_enter_press_the_focused_button(self):
        for name in ("Return", "KP_Enter", "space"):
            with self.subTest(key=name):
                program = self.start()
                self.addCleanup(program.stop)
                self.assertTrue(dt.activate(program.main))
                [button] = at.find(self.app, "push button", "Exit")
                self.assertTrue(dt.wait_for(lambda: at.focused(self.memo()), 10))
                dt.key("Tab")
                self.assertTrue(dt.wait_for(lambda: at.focused(button), 10), "Tab reaches Exit")
                dt.key(name)
                self.assertEqual(program.exit_code(), 0, f"{name} on Exit ends the program")

    def test_menu_from_the_keyboard_under_each_style(self):
        looks = (("Fusion", {"QT_STYLE_OVERRIDE": "Fusion"}),
                 ("Windows", {"QT_STYLE_OVERRIDE": "Windows"}),
                 ("Adwaita", {"QT_STYLE_OVERRIDE": "Adwaita"}),
                 ("Adwaita-Dark", {"QT_STYLE_OVERRIDE": "Adwaita-Dark"}),
                 ("the GTK theme", {"QT_QPA_PLATFORMTHEME": "gtk3"}))
        for look, environment in looks:
            for first, then in (("F10", "Return"), ("alt", "Down")):
                with self.subTest(look=look, first=first):
                    with dt.environment(environment):
                        self.addCleanup(self.start().stop)
                    self.open_about_by_keys(first, then)
                    self.program.stop()


# The windows' described places and outer sizes.
MAIN, ABOUT = (216, 142, 336, 191), (192, 107, 430, 195)


def holds(check, timeout=20):
    """Whether check() comes true and is still true half a second later: where
    the window manager left the window, not a state it passed through."""
    if not dt.wait_for(check, timeout):
        return False
    time.sleep(0.5)
    return dt.unless_gone(check)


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


class Screens(ProgramTest):
    """Both windows at twice the scale, on a screen of their own: on one too
    small for their described places each is moved in just as far as it needs,
    and the About window, wider than the screen, keeps its left edge on it; on
    one large enough each is where it is described. Run under openbox and under
    xfwm4, whose frames of odd widths round to a pixel of the screen's here."""

    SCALE = 2
    CASES = (("800x600x24", {"main": (128, 218), "About": (0, 210)}),
             ("1280x800x24", {"main": (432, 284), "About": (384, 214)}))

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

    def test_windows_are_moved_onto_the_screen_just_enough(self):
        for screen, places in self.CASES:
            with self.subTest(screen=screen), dt.environment(dict(os.environ)):
                own = dt.Desktop(os.environ.get("TYPEWRITER_WINDOW_MANAGER", "openbox"), screen)
                try:
                    self.check_places(screen, places)
                finally:
                    if self.program:
                        self.program.stop()
                        self.program = None
                    own.close()

    def check_places(self, screen, places):
        with dt.environment({"QT_SCALE_FACTOR": str(self.SCALE)}):
            self.program = dt.Program(BINARY, self.folder)
        screen_width, screen_height = (int(n) for n in screen.split("x")[:2])
        for name, window, (_, _, width, height) in (("main", self.program.main, MAIN),
                                                    ("About", self.open_about_by_clicks(), ABOUT)):
            expected = (*places[name], width * self.SCALE, height * self.SCALE)
            self.assertTrue(holds(lambda: near(dt.frame_geometry(window), expected)),
                            (name, dt.frame_geometry(window), expected))
            # On the screen, all of it but what is wider than the screen.
            left, top, width, height = dt.frame_geometry(window)
            self.assertTrue(left >= 0 and top >= 0 and top + height <= screen_height, name)
            self.assertTrue(width > screen_width or left + width <= screen_width, name)
        if SHOTS:
            dt.screenshot(os.path.join(SHOTS, f"scaled-{screen}.png"))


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


if __name__ == "__main__":
    dt.run_tests()
