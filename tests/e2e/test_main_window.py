"""The main window of the real program: its title and its text box typing, at
the pace the manual page promises, and the ways to end it."""

import os
import re
import subprocess
import threading
import time

import desktop as dt
import program_test as pt
import programs
from program_test import (BINARY, ProgramTest, at, cycle, follows_ticks, follows_typing, sample,
                          sample_title, setUpModule, starts_over, tearDownModule, window_centre)

CAPTION, MEMO = dt.CAPTION, dt.MEMO
# The manual page, which tells the user how fast each marquee types.
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs",
                      "typewriter.1.in")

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
        self.assertTrue(follows_typing(changes), inks)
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
        self.assertTrue(windows, f"the main window shows (exit status {program.process.poll()}, "
                                 "None while it runs)")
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
        # a little after it started over from a single space.
        self.assertTrue(self.memo_starts_over())
        time.sleep(1)
        other = programs.Popen(["xev"], stdout=subprocess.DEVNULL)
        try:
            xev = dt.wait_for(lambda: [int(w) for w in dt.run(
                "xdotool", "search", "--onlyvisible", "--name", "^Event Tester$").split()])
            self.assertTrue(xev)
            before = (time.monotonic(), self.memo_ink())
            self.assertTrue(dt.activate(xev[0]))
            self.assertTrue(dt.activate(program.main))
            changes = sample(self.memo_ink, 1.5)
        finally:
            dt.stop(other)
        # Arming would start the memo over from a single space. The first
        # sample is the ink before the switch again when no tick came between,
        # or when it typed a space.
        if changes and changes[0][1] == before[1]:
            del changes[0]
        changes.insert(0, before)
        inks = [value for _, value in changes]
        self.assertGreater(before[1], 0)
        self.assertTrue(follows_typing(changes) and not starts_over(changes), inks)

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
        pictures = dt.wait_for(lambda: [node for node in at.find(self.app, "image")
                                        if node.name.startswith("Picture") and at.showing(node)])
        self.assertTrue(pictures, "the picture is an image with a name")
        # Described by the file on show, read when asked, which its name says too.
        descriptions = {"pic1.bmp, 193 by 105 pixels", "pic2.bmp, 193 by 105 pixels"}
        self.assertTrue(dt.wait_for(lambda: pictures[0].description in descriptions, 20),
                        pictures[0].description)
        self.assertTrue(dt.wait_for(lambda: pictures[0].name.removeprefix("Picture, ")
                                    in descriptions, 20), pictures[0].name)
        [window] = [frame for frame in at.find(self.app, "frame", "About") if at.showing(frame)]
        for part in ("picture", "pic1.bmp", "pic2.bmp", "Close"):
            self.assertIn(part, window.description)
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

    def test_the_title_starts_over_when_the_window_is_active_again(self):
        # However the main window becomes active again, the title starts over
        # from a single space: sampled every few milliseconds across the
        # return, it only ever shows the message typed from nothing or from
        # that space, never typed on after a half-typed one.
        program = self.start()
        typed = set(cycle("", CAPTION) + cycle(" ", CAPTION) + [""])
        for way in ("Escape", "alt+c", "close box", "a click into the main window"):
            with self.subTest(way=way):
                about = dt.wait_for(lambda: self.program.window_with(lambda t: t == "About"))
                if not about:
                    about = self.open_about()
                self.assertTrue(dt.wait_for(
                    lambda: 3 <= len(dt.title(program.main) or "") < len(CAPTION) - 3, 10),
                    "the title is half typed")
                seen = []
                sampler = threading.Thread(target=lambda: seen.extend(sample_title(program.main, 3)))
                sampler.start()
                if way == "close box":
                    dt.click(*dt.close_box(about))
                elif way == "a click into the main window":
                    # Below About, which covers the rest of it.
                    left, top, width, height = dt.frame_geometry(program.main)
                    below = sum(dt.frame_geometry(about)[1::2])
                    self.assertLess(below + 4, top + height, "part of the main window shows")
                    dt.click(left + width // 2, (below + top + height) // 2)
                else:
                    dt.key(way)
                sampler.join()
                titles = [title for _, title in seen]
                self.assertEqual([title for title in titles if title not in typed], [], titles)
                self.assertIn(" ", titles, "the title starts over")
                self.assertEqual(dt.active_window(), program.main)

    def test_end_keeps_to_a_line_that_wraps_with_no_space(self):
        self.start()
        memo = self.memo()
        self.assertTrue(dt.wait_for(lambda: memo.getState().contains(at.pyatspi.STATE_FOCUSED)))
        lines = at.lines(memo)
        unspaced = [i for i, line in enumerate(lines[:-1]) if not line.endswith(" ")]
        self.assertTrue(unspaced, f"a line of the credits wraps with no space: {lines}")
        index = unspaced[0]
        start = sum(len(line) for line in lines[:index])
        end = start + len(lines[index])
        listener = self.listener()
        for key in ["ctrl+Home"] + ["Down"] * index + ["End"]:
            dt.key(key)
        text = memo.queryText()
        self.assertTrue(dt.wait_for(lambda: text.caretOffset == end, 10), text.caretOffset)
        self.assertEqual(text.getTextAtOffset(end, at.pyatspi.TEXT_BOUNDARY_LINE_START)[0],
                         lines[index])
        self.assertTrue(self.wait_for_event(listener, "object:text-caret-moved", "Credits"))
        dt.key("Home")
        self.assertTrue(dt.wait_for(lambda: text.caretOffset == start, 10), text.caretOffset)
        dt.key("shift+End")
        self.assertTrue(dt.wait_for(lambda: text.getNSelections() == 1, 10))
        self.assertEqual(tuple(text.getSelection(0)), (start, end))

    def test_the_focus_shows_on_every_control(self):
        # Measured as a focus indicator is: the same pixels of the screen
        # before and after the key that moves the focus differ by 3:1 or more
        # along at least half of the control's edge. Qt's own option picks the
        # style.
        for style in ("Fusion", "Windows", "Adwaita", "Adwaita-Dark"):
            with self.subTest(style=style):
                program = self.start(["-style", style])
                memo = self.memo()
                self.assertTrue(dt.wait_for(
                    lambda: memo.getState().contains(at.pyatspi.STATE_FOCUSED)))
                [exit_button] = at.find(self.app, "push button", "Exit")
                areas = {"memo": at.extents(memo), "Exit": at.extents(exit_button)}
                time.sleep(0.5)
                before = {name: dt.grab(*area) for name, area in areas.items()}
                dt.key("Tab")
                self.assertTrue(dt.wait_for(
                    lambda: exit_button.getState().contains(at.pyatspi.STATE_FOCUSED)))
                time.sleep(0.5)
                after = {name: dt.grab(*area) for name, area in areas.items()}
                # The memo had the focus before, Exit after.
                for name, without, with_focus in (("memo", after["memo"], before["memo"]),
                                                  ("Exit", before["Exit"], after["Exit"])):
                    covered, least = dt.focus_shown(without, with_focus, *areas[name][2:], depth=5)
                    print(f"{style}, {name}: {100 * covered:.0f} % of the edge, "
                          f"at least {least:.2f}:1")
                    self.assertGreaterEqual(covered, 0.5, (style, name))
                program.stop()
                self.program = None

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


if __name__ == "__main__":
    dt.run_tests()
