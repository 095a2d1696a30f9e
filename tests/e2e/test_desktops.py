"""The real program under the desktops most people run: GNOME Shell and KWin,
each on Wayland (the program natively there) and on X11. The session kind is
the script's first argument: GnomeWayland, GnomeX11, KWinWayland or KWinX11.
Everything is done with real input, the keyboard's and the mouse's, through
what the desktop offers for it; the windows are read from the compositor (their
titles, frames and which is active), the controls from the accessibility tree
and what shows from the compositor's screenshots."""

import os
import re
import shutil
import sys
import tempfile
import unittest

from gi.repository import GLib

import desktop as dt
import programs
import sessions
from program_test import BINARY, PICTURES, SHOTS, at, cycle, follows_ticks, sample

CAPTION = dt.CAPTION
# More pixels of one colour than the icon holds: a picture on show.
PICTURE_PIXELS = 5000

session = None


def setUpModule():
    global session
    session = sessions.KINDS[KIND]()


def tearDownModule():
    if session:
        session.close()


class Desktop(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="typewriter-cwd-")
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, pictures=True, protocol_log=False):
        if pictures:
            for name in ("pic1.bmp", "pic2.bmp"):
                shutil.copy(os.path.join(PICTURES, name), self.folder)
        self.errors = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(self.errors.close)
        environment = dict(os.environ)
        # Under the sanitizers: libwayland-client and Qt's Wayland plugin leave
        # a few of their allocations to the end of the process; the X11 suites
        # look for the program's own leaks.
        environment["ASAN_OPTIONS"] = ":".join(
            option for option in (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0") if option)
        if protocol_log:
            # What the program asks of the compositor, on its standard error.
            environment["WAYLAND_DEBUG"] = "client"
        self.program = dt.Program(BINARY, self.folder, environment=environment,
                                  errors=self.errors, x11=False)
        self.pid = self.program.process.pid
        self.app = dt.wait_for(lambda: at.application(self.pid), 60)
        self.assertIsNotNone(self.app, "the program is in the accessibility tree")
        # The first window is the main one; it opens active.
        first = dt.wait_for(lambda: [w for w in self.toplevels() if w["active"]], 60, 0.1)
        self.assertTrue(first, f"the main window shows, active: {self.toplevels()}")
        self.main = first[0]["id"]
        # Keys reach the window's shortcuts once the program has heard that it
        # has the keyboard, which Qt on Wayland takes a round trip to believe.
        self.assertTrue(dt.wait_for(lambda: self.active_frames(), 30),
                        "the program hears that its main window is active")

    def active_frames(self, button=None):
        """The program's windows that it says are active, as assistive tools
        read it; only the one with the button so named, when one is given."""
        return [frame for frame in at.find(self.app, "frame")
                if frame.getState().contains(at.pyatspi.STATE_ACTIVE)
                and (button is None or at.find(frame, "push button", button))]

    def toplevels(self):
        return session.toplevels(self.pid)

    def window(self, accept):
        """The program's window on the screen that accept takes, if one is."""
        for window in self.toplevels():
            if accept(window):
                return window
        return None

    def main_window(self):
        return self.window(lambda w: w["id"] == self.main)

    def about(self):
        return self.window(lambda w: w["id"] != self.main and w["title"] == "About")

    def box_texts(self):
        """What the error boxes on show say."""
        return [label.name for box in at.error_boxes(self.app)
                for label in at.find(box, "label") if label.name]

    def title(self):
        window = self.main_window()
        return window["title"] if window else None

    def active(self, window):
        return any(w["active"] for w in self.toplevels() if w["id"] == window["id"])

    def open_about_by_keys(self):
        """About > Creator from the keyboard: F10 highlights About, Return drops
        its menu down, Return chooses Creator."""
        [about_item] = dt.wait_for(lambda: at.find(self.app, "menu item", "About"), 30)
        session.key("F10")
        self.assertTrue(dt.wait_for(lambda: at.focused(about_item), 20), "F10 highlights About")
        session.key("Return")
        self.assertTrue(dt.wait_for(lambda: self.creator_showing() and self.drop_down_mapped(), 20),
                        "Return drops the menu down")
        session.key("Return")
        about = dt.wait_for(self.about, 30, 0.1)
        self.assertIsNotNone(about, f"Creator opens the About window: {self.toplevels()}, "
                                    f"the drop-down showing: {bool(self.creator_showing())}")
        # Active as the compositor and the program both have it, so that the
        # keys that follow reach About's shortcuts; without the pictures a box
        # may take over at once.
        def active_or_box():
            return (self.active(about) and self.active_frames("Close")) or at.error_boxes(self.app)
        self.assertTrue(dt.wait_for(active_or_box, 30, 0.1), f"About is active: {self.toplevels()}")
        return about

    def close_about(self, about, key="Escape"):
        session.key(key)
        self.assertTrue(dt.wait_for(lambda: self.about() is None, 30, 0.1),
                        f"{key} closes the About window")
        self.assertIsNone(self.program.process.poll(), "closing About leaves the program running")

    def end(self):
        """Alt+E on the main window, active again, ends the program."""
        self.assertTrue(dt.wait_for(lambda: self.active(self.main_window())
                                    and self.active_frames("Exit"), 30, 0.1),
                        "the main window is active, as the program hears")
        session.key("alt+e")
        code = self.program.exit_code(30)
        self.errors.seek(0)
        self.assertEqual(code, 0, "Alt+E ends the program with status 0: " + self.errors.read()[-3000:])
        self.program = None

    def assert_typing(self, seconds=4.0):
        """The title types, tick by tick, and starts over nowhere in between:
        arming it afresh appends the caption's first character to what it
        shows, a title no tick shows."""
        # KWin shows titles without their spaces at either end.
        titles = [value.strip() for _, value in sample(self.title, seconds)]
        if titles and titles[0] == "typewriter":
            titles = titles[1:]
        ticks = [tick.strip() for tick in cycle("", CAPTION) + cycle(" ", CAPTION) * 8]
        starts = [i for i, tick in enumerate(ticks) if titles and tick == titles[0]]
        self.assertTrue(starts and follows_ticks(titles, ticks[starts[0]:]), titles)
        self.assertGreater(len(titles), 5, "the title types")

    def test_both_windows_open_type_and_close(self):
        self.start()
        self.assert_typing()
        about = self.open_about_by_keys()
        [close] = at.find(self.app, "push button", "Close")
        self.assertTrue(at.showing(close))
        seen = set()

        def both_pictures():
            frame = self.about()["frame"]
            counts = session.colours(frame)
            seen.update(c for c in (dt.BLUE, dt.ORANGE) if counts.get(c, 0) > PICTURE_PIXELS)
            return seen == {dt.BLUE, dt.ORANGE}
        self.assertTrue(dt.wait_for(both_pictures, 60, 0.2), f"both pictures show: saw {seen}")
        if SHOTS:
            session.screenshot(os.path.join(SHOTS, f"{KIND}.png"))
        self.close_about(about)
        self.end()

    def test_each_missing_picture_has_one_box(self):
        self.start(pictures=False)
        about = self.open_about_by_keys()
        reported = []
        while len(reported) < 3:
            boxes = dt.wait_for(lambda: at.error_boxes(self.app), 5 if len(reported) == 2 else 30)
            if not boxes:
                break
            texts = dt.wait_for(lambda: [label.name for label in at.find(boxes[0], "label")
                                         if label.name], 10)
            self.assertTrue(texts, "the box says what failed")
            reported.append(texts[0])
            box = dt.wait_for(lambda: self.window(lambda w: w["title"] == "typewriter"
                                                  and w["id"] != self.main), 30, 0.1)
            # The compositor makes it active, and then the program hears that
            # it has the keyboard.
            self.assertTrue(box and dt.wait_for(lambda: self.active(box), 30, 0.1)
                            and dt.wait_for(lambda: boxes[0].getState().contains(
                                at.pyatspi.STATE_ACTIVE), 30)
                            and dt.wait_for(lambda: [ok for ok in at.find(boxes[0], "push button", "OK")
                                                     if at.focused(ok)], 30),
                            "the box, opened in the active program, has the keyboard on OK")
            session.key("Return")
            # The next file's box may open within a tick of this one going,
            # sooner than a busy look sees none on show: this box is gone once
            # no box on show says what it said.
            self.assertTrue(dt.wait_for(lambda: texts[0] not in self.box_texts(), 30),
                            "Return dismisses the box")
        self.assertEqual(sorted(reported), sorted(dt.MISSING_PICTURES), "one box for each file")
        self.assertTrue(session.activate(about))
        self.close_about(about)
        self.end()

    def activation_requests(self, since=0):
        """The program's requests for activation in its protocol log from a
        place in it on, in order: each the requests made of the token, with
        their arguments, and the surface it was handed to. A number given to
        an object is given anew once the object is gone."""
        self.errors.seek(since)
        tokens, activated = {}, {}
        for line in self.errors:
            if match := re.search(r"-> xdg_activation_v1@\d+\.get_activation_token"
                                  r"\(new id xdg_activation_token_v1@(\d+)\)", line):
                tokens[match[1]] = {"requests": [], "surface": None}
            elif match := re.search(r"-> xdg_activation_token_v1@(\d+)\.(\w+)\((.*)\)", line):
                if match[1] in tokens:
                    tokens[match[1]]["requests"].append((match[2], match[3]))
            elif match := re.search(r'xdg_activation_token_v1@(\d+)\.done\("([^"]*)"\)', line):
                if match[1] in tokens:
                    activated[match[2]] = tokens[match[1]]
            elif match := re.search(r'-> xdg_activation_v1@\d+\.activate\("([^"]*)", (wl_surface@\d+)\)',
                                    line):
                if match[1] in activated:
                    activated[match[1]]["surface"] = match[2]
        return [(token["requests"], token["surface"]) for token in activated.values()]

    def assert_attention_asked(self, window, since):
        """The compositor has been asked for attention on the window with a
        token that no input of the user's backs (since a place in the protocol
        log), and shows the user so: GNOME Shell with a notice headed by the
        program's name that names the window by its title, as far as it is
        typed."""
        self.assertTrue(dt.wait_for(lambda: (self.window(lambda w: w["id"] == window["id"]) or {})
                                    .get("attention"), 30, 0.1),
                        f"the compositor shows that the program asks for attention: {self.toplevels()}, "
                        f"asked: {self.activation_requests(since)}")
        requests = dt.wait_for(lambda: [r for r in self.activation_requests(since) if r[1]], 30)
        self.assertTrue(requests, "an activation asked for, in the protocol log")
        for token, surface in requests:
            self.assertEqual([request for request in token if request[0] != "destroy"],
                             [("set_surface", surface), ("commit", "")],
                             "a token for the surface, with no serial and no seat")
        if session.desktop == "GNOME":
            def named(notice):
                match = re.fullmatch(r"“(.*)” is ready", notice["body"])
                return (notice["title"] == "typewriter" and match
                        and (match[1] == window["title"] if window["title"] == "About"
                             else CAPTION.startswith(match[1].strip())))
            self.assertTrue(dt.wait_for(lambda: [n for n in session.notifications() if named(n)], 30),
                            f"GNOME Shell tells the user that the window is ready: "
                            f"{session.notifications()}")

    def test_a_box_waits_while_another_program_has_the_keyboard(self):
        """A failure met while the user is in another program waits, and its
        box opens once the program is active again, with the keyboard, as a
        screen reader is told. Meanwhile the program asks the compositor for
        attention on the window the box is for (About, or the main window while
        About is hidden), which tells the user so, and the other program keeps
        the keyboard. Another program here is a second one of these, in a
        folder of its own."""
        if not session.wayland:
            self.skipTest("on X11 the ErrorBoxes suites test this, with another X client")
        for about_shown in (True, False):
            with self.subTest(about="shown" if about_shown else "hidden"):
                self.check_a_box_waits(about_shown)

    def check_a_box_waits(self, about_shown):
        self.start(protocol_log=True)
        about = self.open_about_by_keys()
        if not about_shown:
            self.close_about(about)
        asking = self.about if about_shown else self.main_window
        folder = tempfile.mkdtemp(prefix="typewriter-other-")
        self.addCleanup(shutil.rmtree, folder, True)
        other = dt.Program(BINARY, folder, x11=False)
        self.addCleanup(other.stop)
        window = dt.wait_for(lambda: session.toplevels(other.process.pid), 60, 0.1)
        self.assertTrue(window and session.activate(window[0]), "the other program is active")
        if session.desktop == "GNOME":
            # GNOME Shell tells the user of a window that asks for attention
            # only where another window covers it.
            left, top = asking()["frame"][:2]
            self.assertTrue(session.move(window[0], left + 40, top + 40),
                            "the other program covers the window")
            # The session shows no banners: here the notice is to be seen.
            session.set_setting("org.gnome.desktop.notifications", "show-banners", "true")
            self.addCleanup(session.set_setting, "org.gnome.desktop.notifications", "show-banners",
                            "false")
        self.assertTrue(dt.wait_for(lambda: not self.active_frames(), 20),
                        "the program sees that another one is active")
        self.errors.seek(0, os.SEEK_END)
        asked_since = self.errors.tell()
        os.remove(os.path.join(self.folder, "pic1.bmp"))
        # The picture is read every tick: its failure comes at once, its box not.
        self.assert_attention_asked(asking(), asked_since)
        if SHOTS:
            # Once the notice has come in.
            dt.wait_for(lambda: False, 1)
            shown = "about" if about_shown else "main"
            session.screenshot(os.path.join(SHOTS, f"{KIND}-attention-{shown}.png"))
        self.assertIsNone(dt.wait_for(lambda: at.error_boxes(self.app), 3),
                          "no box while the user is in the other program")
        self.assertTrue(session.toplevels(other.process.pid)[0]["active"],
                        "the other program keeps the keyboard")
        self.assertTrue(session.activate(asking()))
        boxes = dt.wait_for(lambda: at.error_boxes(self.app), 30)
        self.assertTrue(boxes, "the box opens once the program is active again")
        self.assertTrue(dt.wait_for(lambda: boxes[0].getState().contains(at.pyatspi.STATE_ACTIVE),
                                    30), "the box has the keyboard")
        session.key("Return")
        self.assertTrue(dt.wait_for(lambda: not at.error_boxes(self.app), 30),
                        "Return dismisses the box")
        if about_shown:
            # The compositor may give the keyboard back to the other program.
            self.assertTrue(session.activate(self.about()))
            self.close_about(about)
        self.assertTrue(session.activate(self.main_window()))
        self.end()
        other.stop()

    def assert_still(self):
        titles = {value for _, value in sample(self.title, 2.0)}
        self.assertEqual(len(titles), 1, f"the title holds still: {titles}")

    def assert_follows(self, typing):
        """Waits for the title to type, or to hold still on the whole caption
        (which a typing title shows for one tick only), then checks that it
        goes on so."""
        if typing:
            self.assertTrue(dt.wait_for(lambda: len({v for _, v in sample(self.title, 0.5)}) > 1, 30),
                            "the title types again")
            self.assert_typing(3.0)
        else:
            self.assertTrue(dt.wait_for(lambda: {v.strip() for _, v in sample(self.title, 0.5)}
                                        == {CAPTION}, 30), "the title holds the whole caption")
            self.assert_still()

    def write_kde_setting(self, group, key, value):
        """Writes one of Plasma's settings in kdeglobals, or deletes it (value
        None), and tells the running programs as Plasma's settings do: KConfig's
        change notice names each changed key of each group, without a NUL."""
        programs.run(["kwriteconfig5", "--file", "kdeglobals", "--group", group, "--key", key,
                      *(["--delete"] if value is None else [value])], check=True, timeout=30)
        session.bus.emit_signal(None, "/kdeglobals", "org.kde.kconfig.notify", "ConfigChanged",
                                GLib.Variant("(a{saay})", ({group: [key.encode()]},)))
        session.bus.flush_sync(None)

    def test_the_user_s_own_motion_setting_is_followed(self):
        """GNOME Shell without hardware acceleration holds its own animations
        still and tells programs so; the program follows the user's own
        setting, live. Plasma's "Animation speed: Instant" holds it still, live
        too."""
        if session.desktop == "GNOME":
            session.animations_inhibited(True)
            self.addCleanup(session.animations_inhibited, False)
            self.start()
            self.assert_typing(3.0)
            for value, typing in (("false", False), ("true", True)):
                session.set_setting("org.gnome.desktop.interface", "enable-animations", value)
                self.assert_follows(typing)
        else:
            setting = ("KDE", "AnimationDurationFactor")
            self.addCleanup(self.write_kde_setting, *setting, None)
            self.write_kde_setting(*setting, "0")
            self.start()
            self.assert_follows(False)
            # Live, both ways: Plasma's portal backend tells no program.
            for value, typing in (("1", True), ("0", False)):
                self.write_kde_setting(*setting, value)
                self.assert_follows(typing)
        self.end()

    def test_the_controls_are_whole_under_the_desktop_s_frame(self):
        """Each window's lowest button lies whole within its client area, as
        the accessibility tree places both. Where the title bar leaves too
        little room (GNOME's and Plasma's on X11 are taller than the frame the
        outer sizes were made for), the window grows until the button has the
        margin below it that the memo has at its left; elsewhere the window
        keeps its described outer size."""
        self.start()
        about = self.open_about_by_keys()
        for name, button, described in (("main", "Exit", (336, 191)), ("About", "Close", (430, 195))):
            with self.subTest(window=name):
                [window] = [frame for frame in at.find(self.app, "frame") if at.showing(frame)
                            and at.find(frame, "push button", button)]
                left, top, width, height = at.extents(window)
                x, y, button_width, button_height = at.extents(
                    at.find(window, "push button", button)[0])
                below = top + height - (y + button_height)
                self.assertTrue(left <= x and x + button_width <= left + width and below >= 0,
                                f"{button} {(x, y, button_width, button_height)} is whole in "
                                f"{(left, top, width, height)}")
                if session.wayland:
                    continue
                outer = (about if name == "About" else self.main_window())["frame"][2:]
                if outer != described:
                    self.assertEqual(outer[0], described[0], "only the height grows")
                    self.assertEqual(below, 8, f"{name} grew just enough: {outer}")
        self.close_about(about)
        self.end()

    def test_the_menu_leaves_the_typing_going(self):
        """The menu's drop-down is part of the main window, though it is a
        window of its own for the compositor, which gives it the keyboard:
        opening and closing it, by keys or by clicks, arms nothing afresh."""
        self.start()
        [about_item] = dt.wait_for(lambda: at.find(self.app, "menu item", "About"), 30)
        self.assertTrue(dt.wait_for(lambda: len(self.title() or "") > 3, 30, 0.02))
        for way in ("keys", "clicks"):
            with self.subTest(way=way):
                if way == "keys":
                    session.key("F10", "Return")
                else:
                    session.click(*self.screen_point(about_item))
                self.assertTrue(dt.wait_for(self.creator_showing, 20), "the menu drops down")
                self.assert_typing(2.0)
                if way == "keys":
                    # From the drop-down to the bar, and from the bar to the window.
                    session.key("Escape", "Escape")
                else:
                    session.click(*self.screen_point(about_item))
                self.assertTrue(dt.wait_for(lambda: not self.creator_showing(), 20),
                                "the menu closes")
                self.assert_typing(3.0)
        # A click that closes the drop-down may leave the menu bar highlighted
        # under KWin: Escape leaves it.
        session.key("Escape")
        self.end()

    def creator_showing(self):
        return [item for item in at.find(self.app, "menu item", "Creator") if at.showing(item)]

    def drop_down_mapped(self):
        """Whether the compositor shows the drop-down, where it lists it: the
        program shows it before GNOME Shell has taken its keyboard grab, and a
        busy shell was seen to hand a key pressed meanwhile to the main window
        and then refuse the grab, as the key came after the one it names."""
        if not (session.desktop == "GNOME" and session.wayland):
            return True
        return any(w["type"] != 0 for w in self.toplevels())

    def screen_point(self, node):
        """The middle of an accessible on the screen. On Wayland the program
        knows places only within its windows: there the point is found from
        the window's frame, which the compositor tells, and the frame's margins
        around the client area, equal at the sides and the bottom."""
        if not session.wayland:
            return at.centre(node)
        x, y, node_width, node_height = at.extents(node)
        if "client" in self.main_window():
            # The compositor draws the frame and tells where the client area is.
            left, top, _, _ = self.main_window()["client"]
            return left + x + node_width // 2, top + y + node_height // 2
        left, top, width, height = self.main_window()["frame"]
        [client] = [frame for frame in at.find(self.app, "frame") if at.showing(frame)
                    and at.find(frame, "push button", "Exit")]
        _, _, client_width, client_height = at.extents(client)
        side = (width - client_width) // 2
        return (left + side + x + node_width // 2,
                top + height - client_height - side + y + node_height // 2)


if __name__ == "__main__":
    KIND = sys.argv.pop(1)
    dt.run_tests()
