"""End-to-end tests of the desktop's reduced-motion setting, under Xvfb with a
window manager, read from the title, the screen and the accessibility tree.
Portal: Debian's own Settings portal, started by the test session's bus and
backed by GNOME's settings, turned by gsettings as GNOME's panel does.
StandIn: a portal of the tests' own, for the standard key, which Debian's
portal does not publish, and for a portal slow to answer.
    test_motion.py Portal|StandIn"""

import os
import time
import unittest

import desktop as dt
import portal
import program_test as pt
from Xlib import X
from Xlib import display as xdisplay

CAPTION, MEMO = dt.CAPTION, dt.MEMO
STANDARD = (portal.APPEARANCE, "reduced-motion")
GNOME = (portal.GNOME, "enable-animations")
# How long the program is watched holding still: many ticks of every timer.
HOLD_SECONDS = 2.0


def setUpModule():
    pt.start_desktop()


def tearDownModule():
    pt.close_desktop()


def title_writes(window, seconds):
    """How often the window's title properties are written over some seconds."""
    display = xdisplay.Display(os.environ["DISPLAY"])
    try:
        names = {display.intern_atom(name) for name in ("WM_NAME", "_NET_WM_NAME")}
        display.create_resource_object("window", window).change_attributes(
            event_mask=X.PropertyChangeMask)
        display.sync()
        writes, end = 0, time.monotonic() + seconds
        while time.monotonic() < end:
            while display.pending_events():
                event = display.next_event()
                writes += event.type == X.PropertyNotify and event.atom in names
            time.sleep(0.01)
        return writes
    finally:
        display.close()


class MotionTest(pt.ProgramTest):
    def memo_pixels(self):
        self.memo_ink()
        return dt.grab(*self.memo_area)

    def assert_held_still(self, held_pixels=None):
        """The title shows the caption whole and the memo the credits, neither
        written to while ticks pass; returns what the memo shows."""
        main = self.program.main
        self.assertTrue(dt.wait_for(lambda: dt.title(main) == CAPTION, 20), dt.title(main))
        self.assertTrue(dt.wait_for(lambda: self.memo_ink() > 0, 10))
        pixels = self.memo_pixels()
        self.assertEqual(title_writes(main, HOLD_SECONDS), 0, "the title is not written")
        self.assertEqual(self.memo_pixels(), pixels, "the memo holds still")
        self.assertEqual(dt.title(main), CAPTION)
        if held_pixels is not None:
            self.assertEqual(pixels, held_pixels, "the memo shows the same whole text again")
        # Assistive tools read what they always read.
        self.assertTrue(pt.at.find(self.app, "frame", CAPTION))
        self.assertEqual(pt.at.text(self.memo()), MEMO)
        return pixels

    def assert_typing_from_a_space(self, turn):
        """After turn(), the title starts over from a single space and types the
        caption, and the memo types the credits from a single space; returns
        the most ink the memo showed in a whole cycle."""
        main = self.program.main
        turn()
        started = dt.wait_for(lambda: (title := dt.title(main)) != CAPTION and title, 20, 0.005)
        self.assertTrue(started, "the typing starts again")
        # Less than a cycle of the caption, whose twenty ticks take two seconds.
        sampled = [text for _, text in pt.sample_title(main, 1.5)]
        titles = [started] + sampled[sampled[:1] == [started]:]
        ticks = [" "] + pt.cycle(" ", CAPTION)
        self.assertLess(ticks.index(titles[0]), 4, titles)
        self.assertTrue(pt.follows_ticks(titles, ticks), titles)
        # A whole memo cycle of some ten seconds, and its reset.
        inks = [ink for _, ink in pt.sample(self.memo_ink, 1 + 0.07 * (len(MEMO) + 2))]
        self.assertTrue(pt.follows_typing(inks), inks)
        self.assertIn(0, inks, "the memo starts over")
        return max(inks)


class Portal(MotionTest):
    """Debian's portal, which publishes GNOME's enable-animations."""

    @classmethod
    def setUpClass(cls):
        portal.use_gnome_portal(pt.desktop)

    def animate(self, enabled):
        portal.set_gnome_animations(pt.desktop, enabled)

    def start_reduced(self):
        """Turns GNOME's animations off, then starts the program."""
        self.animate(False)
        self.addCleanup(self.animate, True)
        self.start()

    def test_gnome_setting_holds_the_typing_still_and_lets_it_go_live(self):
        self.start_reduced()
        held = self.assert_held_still()
        held_ink = dt.ink(held)

        # Activations change nothing on screen: About opened and closed again
        # with real input, which makes the main window active again.
        about = self.open_about()
        self.assertTrue(dt.wait_for(lambda: dt.active_window() == about, 10))
        dt.key("alt+c")
        self.assertTrue(dt.wait_for(lambda: dt.active_window() == self.program.main, 10))
        self.assert_held_still(held)

        typed_ink = self.assert_typing_from_a_space(lambda: self.animate(True))
        self.assertLess(abs(held_ink - typed_ink), 0.1 * typed_ink,
                        "held still, the memo shows the credits whole")
        self.animate(False)
        self.assert_held_still(held)

    def test_picture_holds_still_while_its_ticks_read_on(self):
        self.start_reduced()
        about = self.open_about()
        point = dt.picture_point(about)
        colour = dt.wait_for(lambda: dt.screen_pixel(*point) in (dt.BLUE, dt.ORANGE) and
                             dt.screen_pixel(*point))
        self.assertTrue(colour, "the first picture shows")
        colours = {c for _, c in pt.sample(lambda: dt.screen_pixel(*point), HOLD_SECONDS)}
        self.assertEqual(colours, {colour}, "the picture holds still")

        # The ticks go on reading both files: the one not on show, gone, is reported.
        other = os.path.join(self.folder, "pic2.bmp" if colour == dt.BLUE else "pic1.bmp")
        os.rename(other, other + ".away")
        box = dt.wait_for(self.error_box)
        self.assertTrue(box, "an error box opens")
        os.rename(other + ".away", other)
        dt.run("xdotool", "windowactivate", "--sync", str(box), "key", "Return")
        self.assertTrue(dt.wait_for(lambda: self.error_box() is None, 20), "the box closes")
        self.assertTrue(dt.wait_for(lambda: dt.screen_pixel(*point) == colour, 10),
                        "the picture is as it was")

        self.animate(True)
        seen = set()
        self.assertTrue(dt.wait_for(lambda: seen.add(dt.screen_pixel(*point))
                                    or {dt.BLUE, dt.ORANGE} <= seen, 20),
                        "the pictures alternate again")


class StandIn(MotionTest):
    """The standard key, which overrules GNOME's, and a portal slow to answer."""

    def stand_in(self, settings, hold=False):
        stand_in = portal.StandInPortal(settings, hold)
        self.addCleanup(stand_in.close)
        return stand_in

    def test_standard_key_overrules_gnome_live(self):
        stand_in = self.stand_in([(*STANDARD, "uint32 0"), (*GNOME, "false")])
        self.start()
        self.assertTrue(stand_in.answered(20), "the program asks the portal")
        titles = pt.sample_title(self.program.main, 1.5)
        self.assertGreater(len(titles), 5, "no preference: the title types")
        stand_in.set(*STANDARD, "uint32 1")
        held = self.assert_held_still()
        self.assert_typing_from_a_space(lambda: stand_in.set(*STANDARD, "uint32 0"))
        stand_in.set(*STANDARD, "uint32 1")
        self.assert_held_still(held)

    def test_only_the_portal_is_heard(self):
        stand_in = self.stand_in([(*STANDARD, "uint32 0")])
        self.start()
        self.assertTrue(stand_in.answered(20), "the program asks the portal")
        stand_in.forge(*STANDARD, "uint32 1")
        titles = pt.sample_title(self.program.main, 2.0)
        self.assertGreater(len(titles), 10, "another client's signal changes nothing")
        stand_in.set(*STANDARD, "uint32 1")
        self.assert_held_still()

    def test_a_slow_portal_does_not_hold_back_the_first_window(self):
        stand_in = self.stand_in([(*STANDARD, "uint32 1")], hold=True)
        self.start()
        titles = pt.sample_title(self.program.main, 1.5)
        self.assertGreater(len(titles), 5, "the window types while the portal is silent")
        stand_in.answer()
        self.assertTrue(stand_in.answered(20))
        self.assert_held_still()


if __name__ == "__main__":
    unittest.main(verbosity=2)
