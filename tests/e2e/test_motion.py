"""End-to-end tests of the desktop's settings for reduced motion, its colour
scheme and high contrast, under Xvfb with a window manager, read from the
title, the screen and the accessibility tree.
Portal: Debian's own Settings portal, started by the test session's bus and
backed by GNOME's settings, turned by gsettings as GNOME's panel does.
Appearance: the colour scheme and high contrast from that portal, the text's
contrast measured on the screen, under Fusion and under the Windows style.
StandIn: a portal of the tests' own, for the standard keys, which Debian's
portal does not publish, for a portal slow to answer, and for one that goes
away and starts again.
Bent: a desktop that misbehaves: a session bus that says nothing, a portal
that fails to answer or answers late, values of the wrong type, and GNOME's
portal saying animations are off where the user's own setting says on.
    test_motion.py Portal|Appearance|StandIn|Bent"""

import collections
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import desktop as dt
import portal
import program_test as pt
from program_test import SHOTS, setUpModule, tearDownModule
import programs
from Xlib import X
from Xlib import display as xdisplay

CAPTION, MEMO = dt.CAPTION, dt.MEMO
STANDARD = (portal.APPEARANCE, "reduced-motion")
GNOME = (portal.GNOME, "enable-animations")
SCHEME = (portal.APPEARANCE, "color-scheme")
CONTRAST = (portal.APPEARANCE, "contrast")
GNOME_CONTRAST = (portal.GNOME_ACCESSIBILITY, "high-contrast")
# How long the program is watched holding still: many ticks of every timer.
HOLD_SECONDS = 2.0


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


def luminance(colour):
    """The relative luminance of an "rrggbb" colour, as the Web Content
    Accessibility Guidelines define it."""
    channels = [int(colour[i:i + 2], 16) / 255 for i in (0, 2, 4)]
    linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast_ratio(a, b):
    lighter, darker = sorted((luminance(a), luminance(b)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def text_contrast(x, y, width, height, least_ink=20):
    """The contrast of the text in a rectangle of the screen against its ground:
    the most common colour there is the ground, and the colour that stands out
    most from it the text's, which the core of a letter shows whole whatever
    its smoothed edges do. None while fewer pixels than least_ink differ from
    the ground, as in a memo that has just started over."""
    pixels = dt.grab(x, y, width, height)
    counts = collections.Counter(f"{pixels[i + 2]:02x}{pixels[i + 1]:02x}{pixels[i]:02x}"
                                 for i in range(0, len(pixels), 4))
    ground = counts.most_common(1)[0][0]
    if sum(counts.values()) - counts[ground] < least_ink:
        return None
    ink = max(counts, key=lambda colour: contrast_ratio(colour, ground))
    return round(contrast_ratio(ink, ground), 2), ink, ground


class SettingsMonitor:
    """Every call to the Settings portal on the session bus, as dbus-monitor
    sees them from when it is made."""

    SETTINGS = "org.freedesktop.portal.Settings"
    MARKER = "typewriter.tests.marker"

    def __init__(self):
        self.process = programs.Popen(
            ["dbus-monitor", "--session", f"type='method_call',interface='{self.SETTINGS}'"],
            stdout=subprocess.PIPE, text=True)
        # The monitor gives its name up as it begins to monitor.
        for line in self.process.stdout:
            if "member=NameLost" in line:
                break

    def callers(self):
        """The process ids of the clients that have called so far, a call each:
        a call of the test's own, which the monitor sees after them, ends them."""
        programs.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                      "--object-path", "/org/freedesktop/portal/desktop",
                      "--method", self.SETTINGS + ".ReadAll", f"['{self.MARKER}']"],
                     capture_output=True, timeout=30)
        senders = []
        for line in self.process.stdout:
            if self.MARKER in line:
                break
            if line.startswith("method call"):
                senders.append(re.search(r"sender=(\S+)", line).group(1))
        return [process_of(sender) for sender in senders[:-1]]

    def close(self):
        dt.stop(self.process)


def process_of(bus_name):
    """The process id of a client of the session bus; none for one gone."""
    result = programs.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus.GetConnectionUnixProcessID", bus_name],
                          capture_output=True, text=True, timeout=30)
    match = re.search(r"uint32 (\d+)", result.stdout) if result.returncode == 0 else None
    return int(match.group(1)) if match else None


def bus_matches(address):
    """The match rules that the clients of a bus have asked it for, as its
    own monitoring interface lists them."""
    result = programs.run(["gdbus", "call", "--address", address, "--dest",
                           "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                           "--method", "org.freedesktop.DBus.Debug.Stats.GetAllMatchRules"],
                          capture_output=True, text=True, timeout=30)
    return result.stdout


def inside(extents, inset):
    x, y, width, height = extents
    return x + inset, y + inset, width - 2 * inset, height - 2 * inset


class MotionTest(pt.ProgramTest):
    def ground(self):
        """The main window's colour, beside its memo."""
        x, y, width, height = pt.at.extents(self.memo())
        return dt.screen_pixel(x - 4, y + height // 2)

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
        changes = pt.sample(self.memo_ink, 1 + 0.07 * (len(MEMO) + 2))
        inks = [ink for _, ink in changes]
        self.assertTrue(pt.follows_typing(changes), inks)
        self.assertTrue(pt.starts_over(changes), f"the memo starts over: {inks}")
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

    def test_a_portal_the_bus_starts_is_asked_once(self):
        """One question at start-up, also where it has the bus start Debian's
        portal, as it does for the first test of the suite to run: the owner
        of the portal's name changing meanwhile asks nothing more."""
        self.addCleanup(portal.set_gnome, pt.desktop, portal.GNOME, "color-scheme")
        portal.set_gnome(pt.desktop, portal.GNOME, "color-scheme", "prefer-dark")
        monitor = SettingsMonitor()
        self.addCleanup(monitor.close)
        self.start()
        self.assertTrue(dt.wait_for(lambda: luminance(self.ground()) < 0.1, 20),
                        "the answer is taken")
        self.assertEqual(monitor.callers().count(self.program.process.pid), 1)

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


class Appearance(MotionTest):
    """Debian's portal, which publishes GNOME's colour scheme and high contrast."""

    @classmethod
    def setUpClass(cls):
        portal.use_gnome_portal(pt.desktop)

    def set(self, schema, key, value=None):
        portal.set_gnome(pt.desktop, schema, key, value)

    def shoot(self, name):
        if SHOTS:
            dt.screenshot(os.path.join(SHOTS, f"appearance-{name}.png"))

    def texts(self, box):
        """Where the windows and the box show text: the memo, the menu bar's
        item, the buttons and the box's message."""
        [about] = pt.at.find(self.app, "menu item", "About")
        [exit_button] = pt.at.find(self.app, "push button", "Exit")
        [close] = pt.at.find(self.app, "push button", "Close")
        labels = [label for label in pt.at.find(box, "label") if label.name]
        return {
            "memo": inside(pt.at.extents(self.memo()), pt.MEMO_FRAME),
            "menu bar": pt.at.extents(about),
            # Clear of the frames and of a focus frame drawn inside them.
            "Exit": inside(pt.at.extents(exit_button), 5),
            "Close": inside(pt.at.extents(close), 5),
            "box": pt.at.extents(labels[0]),
        }

    def assert_texts_stand_out(self, box, least, stage):
        """Each text against its ground, measured on the screen."""
        for name, area in self.texts(box).items():
            measured = dt.wait_for(lambda: text_contrast(*area), 20)
            self.assertTrue(measured, f"{stage}: {name} shows text")
            ratio, ink, ground = measured
            self.assertGreaterEqual(ratio, least, f"{stage}: {name}, {ink} on {ground}")

    def move(self, window, x, y):
        """Moves a window, as a person drags it, and waits until it is there."""
        dt.run("xdotool", "windowmove", str(window), str(x), str(y))
        self.assertTrue(dt.wait_for(lambda: dt.frame_geometry(window)[0] >= x - 10, 20))

    def follow_live(self, look):
        """Under a style, both windows and an error box, side by side, through
        dark, high contrast both ways, and back."""
        self.addCleanup(self.set, portal.GNOME, "color-scheme")
        self.addCleanup(self.set, portal.GNOME_ACCESSIBILITY, "high-contrast")
        with dt.environment({"QT_STYLE_OVERRIDE": look}):
            self.start()
        about = self.open_about_by_keys()
        # An error box, which stays until it is OKed.
        away = os.path.join(self.folder, "pic2.bmp")
        os.rename(away, away + ".away")
        box_window = dt.wait_for(self.error_box, 20)
        self.assertTrue(box_window, "an error box opens")
        [box] = dt.wait_for(lambda: pt.at.error_boxes(self.app), 20)
        self.move(about, 570, 360)
        self.move(box_window, 40, 560)

        own = self.ground()
        self.assertGreater(luminance(own), 0.5, "the style's own palette is light")
        stages = (
            ("before", [], lambda colour: colour == own, 4.5),
            ("dark", [(portal.GNOME, "color-scheme", "prefer-dark")],
             lambda colour: luminance(colour) < 0.1 and colour != "000000", 4.5),
            ("high contrast, dark", [(portal.GNOME_ACCESSIBILITY, "high-contrast", "true")],
             lambda colour: colour == "000000", 7),
            ("high contrast, light", [(portal.GNOME, "color-scheme", "prefer-light")],
             lambda colour: colour == "ffffff", 7),
            ("after", [(portal.GNOME, "color-scheme", None),
                       (portal.GNOME_ACCESSIBILITY, "high-contrast", None)],
             lambda colour: colour == own, 4.5),
        )
        for stage, settings, shows, least in stages:
            for setting in settings:
                self.set(*setting)
            self.assertTrue(dt.wait_for(lambda: shows(self.ground()), 20),
                            f"{stage}: {self.ground()}")
            if "high contrast" in stage:
                # The About window, in the colour of window frames, follows the scheme too.
                x, y = dt.client_origin(about)
                self.assertTrue(dt.wait_for(lambda: dt.screen_pixel(x + 4, y + 4) == self.ground(), 20),
                                f"{stage}: About shows {dt.screen_pixel(x + 4, y + 4)}")
            self.assert_texts_stand_out(box, least, stage)
            self.shoot(f"{look}-{stage}".replace(", ", "-").replace(" ", "-"))

    def test_fusion(self):
        self.follow_live("Fusion")

    def test_windows_style(self):
        self.follow_live("Windows")

    def test_a_dark_style_is_left_as_it_is(self):
        self.addCleanup(self.set, portal.GNOME, "color-scheme")
        self.addCleanup(self.set, portal.GNOME_ACCESSIBILITY, "high-contrast")
        with dt.environment({"QT_STYLE_OVERRIDE": "Adwaita-Dark"}):
            self.start()
        own = self.ground()
        self.assertLess(luminance(own), 0.1, "Adwaita-Dark's palette is dark")
        self.set(portal.GNOME, "color-scheme", "prefer-dark")
        # High contrast on and off again shows what the dark scheme leaves.
        self.set(portal.GNOME_ACCESSIBILITY, "high-contrast", "true")
        self.assertTrue(dt.wait_for(lambda: self.ground() == "000000", 20), self.ground())
        self.set(portal.GNOME_ACCESSIBILITY, "high-contrast", "false")
        self.assertTrue(dt.wait_for(lambda: self.ground() != "000000", 20))
        self.assertEqual(self.ground(), own)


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

    def test_a_portal_that_goes_takes_its_settings_and_a_new_one_says_its_own(self):
        first = self.stand_in([(*STANDARD, "uint32 1"), (*SCHEME, "uint32 1"),
                               (*CONTRAST, "uint32 1")])
        self.start()
        self.assert_held_still()
        self.assertTrue(dt.wait_for(lambda: self.ground() == "000000", 20),
                        f"high contrast, dark: {self.ground()}")

        # Gone: motion, the scheme and the contrast are as without a portal.
        self.assert_typing_from_a_space(first.close)
        own = dt.wait_for(lambda: (colour := self.ground()) and luminance(colour) > 0.5 and
                          colour != "ffffff" and colour, 20)
        self.assertTrue(own, f"the style's own light palette: {self.ground()}")

        # A new portal that says only the scheme: dark, not high contrast, and typing.
        second = self.stand_in([(*SCHEME, "uint32 1")])
        self.assertTrue(second.answered(20), "the new portal is asked")
        dark = dt.wait_for(lambda: (colour := self.ground()) and luminance(colour) < 0.1 and
                           colour != "000000" and colour, 20)
        self.assertTrue(dark, f"dark: {self.ground()}")
        titles = pt.sample_title(self.program.main, 1.5)
        self.assertGreater(len(titles), 5, "the title types")

        # Another one, which says GNOME's keys alone: its answer replaces the
        # one before whole.
        second.close()
        self.assertTrue(dt.wait_for(lambda: self.ground() == own, 20), self.ground())
        third = self.stand_in([(*GNOME, "false"), (*GNOME_CONTRAST, "true")])
        self.assertTrue(third.answered(20), "the third portal is asked")
        self.assert_held_still()
        self.assertTrue(dt.wait_for(lambda: self.ground() == "ffffff", 20),
                        f"high contrast, light: {self.ground()}")

    def test_a_portal_gone_before_it_answered_leaves_the_next_one_asked(self):
        silent = self.stand_in([(*STANDARD, "uint32 0")], hold=True)
        self.start()
        silent.close()
        speaking = self.stand_in([(*STANDARD, "uint32 1")])
        self.assertTrue(speaking.answered(20), "the next portal is asked")
        self.assert_held_still()

    def test_a_slow_portal_does_not_hold_back_the_first_window(self):
        stand_in = self.stand_in([(*STANDARD, "uint32 1")], hold=True)
        self.start()
        titles = pt.sample_title(self.program.main, 1.5)
        self.assertGreater(len(titles), 5, "the window types while the portal is silent")
        stand_in.answer()
        self.assertTrue(stand_in.answered(20))
        self.assert_held_still()



class Bent(MotionTest):
    """A desktop that misbehaves may leave the program without its settings,
    never without its windows."""

    def stand_in(self, settings, **bent):
        stand_in = portal.StandInPortal(settings, **bent)
        self.addCleanup(stand_in.close)
        return stand_in

    def assert_types(self, seconds=1.5):
        titles = pt.sample_title(self.program.main, seconds)
        self.assertGreater(len(titles), 5, "the title types")

    def test_a_silent_bus_holds_back_no_window(self):
        """A bus that takes the connection and never answers: the windows show
        and type, with or without Qt's accessibility bridge asked to be on,
        and the settings apply once the bus speaks."""
        for always_on in ("0", "1"):
            with self.subTest(accessibility_always_on=always_on):
                stand_in = self.stand_in([(*STANDARD, "uint32 1")])
                silent = portal.SilentBus(self.folder)
                self.addCleanup(silent.close)
                with dt.environment({"DBUS_SESSION_BUS_ADDRESS": silent.address,
                                     "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": always_on}):
                    self.program = dt.Program(pt.BINARY, self.folder)
                self.assert_types()
                silent.speak()
                self.assertTrue(stand_in.answered(30), "the portal is asked once the bus speaks")
                main = self.program.main
                self.assertTrue(dt.wait_for(lambda: dt.title(main) == CAPTION, 20))
                self.assertEqual(title_writes(main, HOLD_SECONDS), 0, "held still")
                dt.activate(main)
                dt.key("alt+e")
                self.assertEqual(self.program.exit_code(), 0, "the program ends")
                self.program = None
                silent.close()
                stand_in.close()

    def test_signals_are_heard_before_the_first_answer(self):
        stand_in = self.stand_in([(*STANDARD, "uint32 0")], hold=True)
        self.start()
        self.assert_types()
        stand_in.set(*STANDARD, "uint32 1")
        held = self.assert_held_still()
        stand_in.answer()
        self.assertTrue(stand_in.answered(20))
        self.assert_held_still(held)

    def test_a_failed_question_is_asked_again(self):
        stand_in = self.stand_in([(*STANDARD, "uint32 1")], fail=2)
        self.start()
        self.assertTrue(stand_in.answered(60), "asked again after each error")
        self.assert_held_still()

    def test_an_answer_after_the_call_timeout_still_applies(self):
        """Qt's own timeout for a call is 25 s: an answer after it counts, and
        the portal, which keeps the question meanwhile, is not asked again."""
        stand_in = self.stand_in([(*STANDARD, "uint32 1")], hold=True)
        self.start()
        time.sleep(30)
        self.assert_types()
        stand_in.answer()
        self.assertTrue(stand_in.answered(20))
        self.assert_held_still()
        self.assertFalse(stand_in.answered(1), "one question was held, not two")

    def test_values_of_the_wrong_type_mean_nothing(self):
        stand_in = self.stand_in([(*STANDARD, "uint32 0")])
        self.start()
        self.assertTrue(stand_in.answered(20))
        own = dt.wait_for(self.ground)
        for bent in ("('org.freedesktop.appearance', 'reduced-motion', uint32 1)",
                     "('org.freedesktop.appearance', 'reduced-motion', <uint64 4294967297>)",
                     "('org.freedesktop.appearance', 'color-scheme', <uint64 4294967297>)",
                     "('org.freedesktop.appearance', 'color-scheme', <int64 -4294967295>)",
                     "('org.freedesktop.appearance', 'contrast', <uint64 4294967297>)",
                     "('org.gnome.desktop.interface', 'enable-animations', <[false]>)",
                     "('org.gnome.desktop.interface', 'enable-animations', <@ab []>)",
                     "('org.gnome.desktop.a11y.interface', 'high-contrast', <'yes'>)"):
            stand_in.signal(bent)
        self.assert_types(2.0)
        self.assertEqual(self.ground(), own, "neither dark nor high contrast")
        # The same signal in its own type is heard.
        stand_in.signal("('org.freedesktop.appearance', 'reduced-motion', <uint32 1>)")
        self.assert_held_still()

    def quiet_portal(self):
        """A portal that says nothing, which keeps the bus from starting Debian's."""
        return self.stand_in([])

    def start_under_gnome(self, environment=None, **program):
        """Starts the program under GNOME, with the session's own settings."""
        config = portal.gsettings_environment(pt.desktop)["XDG_CONFIG_HOME"]
        with dt.environment({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_CONFIG_HOME": config,
                             **(environment or {})}):
            if program:
                self.program = dt.Program(pt.BINARY, self.folder, **program)
            else:
                self.start()

    def test_gnome_s_own_setting_before_start_holds_still_from_the_first_frame(self):
        """GNOME's "Reduce animation" on before the program starts: the caption
        is whole when the window is first seen, and stays."""
        self.addCleanup(portal.set_gnome, pt.desktop, portal.GNOME, "enable-animations")
        portal.set_gnome_animations(pt.desktop, False)
        self.quiet_portal()
        self.start_under_gnome()
        self.assertEqual(dt.title(self.program.main), CAPTION, "the caption at the first look")
        self.assert_held_still()

    def test_a_gnome_schema_of_another_type_is_no_preference(self):
        """A schema that gives enable-animations as text: no preference, and
        nothing for GLib to complain about."""
        schemas = tempfile.mkdtemp(prefix="typewriter-schemas-")
        self.addCleanup(shutil.rmtree, schemas, True)
        with open(os.path.join(schemas, portal.GNOME + ".gschema.xml"), "w") as schema:
            schema.write(f"""<schemalist>
  <schema id="{portal.GNOME}" path="/org/gnome/desktop/interface/">
    <key name="enable-animations" type="s"><default>'false'</default></key>
  </schema>
</schemalist>
""")
        programs.run(["glib-compile-schemas", schemas], check=True, timeout=30)
        self.quiet_portal()
        self.start_under_gnome({"GSETTINGS_SCHEMA_DIR": schemas}, errors=subprocess.PIPE)
        self.assert_types()
        self.program.stop()
        errors = self.program.process.stderr.read().decode(errors="replace")
        self.assertNotIn("CRITICAL", errors)

    def test_a_fifo_in_place_of_gnome_s_files_holds_back_no_window(self):
        """A FIFO where GLib reads its schemas, or dconf the user's database:
        the windows show and type, without GNOME's own setting."""
        for place in ("schemas", "database"):
            with self.subTest(fifo=place):
                folder = tempfile.mkdtemp(prefix="typewriter-fifo-")
                self.addCleanup(shutil.rmtree, folder, True)
                if place == "schemas":
                    os.mkfifo(os.path.join(folder, "gschemas.compiled"))
                    environment = {"GSETTINGS_SCHEMA_DIR": folder}
                else:
                    os.mkdir(os.path.join(folder, "dconf"))
                    os.mkfifo(os.path.join(folder, "dconf", "user"))
                    environment = {"XDG_CONFIG_HOME": folder}
                silent = self.quiet_portal()
                try:
                    self.start_under_gnome(environment)
                    self.assert_types()
                finally:
                    if self.program:
                        self.program.stop()
                    self.program = None
                    silent.close()

    def test_gnome_s_settings_outlive_the_bus(self):
        """GLib's connection to the session bus, which GSettings' dconf backend
        opens under GNOME, ends a GTK program when the bus closes; this one
        goes on typing."""
        bus = programs.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                             stdout=subprocess.PIPE, text=True)
        self.addCleanup(dt.stop, bus)
        address = bus.stdout.readline().strip()
        with dt.environment({"DBUS_SESSION_BUS_ADDRESS": address}):
            self.quiet_portal()
            self.start_under_gnome(x11=True)
            # dconf's connection watches the user's database for changes.
            self.assertTrue(dt.wait_for(lambda: "ca.desrt.dconf" in bus_matches(address), 20),
                            "dconf listens on the bus")
        self.assert_types()
        dt.stop(bus)
        self.assertIsNone(dt.wait_for(lambda: self.program.process.poll() is not None, 5),
                          f"the program ends with status {self.program.process.poll()}")
        self.assert_types()

    def test_plasma_s_own_setting_live(self):
        """Under KDE, Plasma's animation speed where Plasma keeps it, followed
        through KConfig's change notice and KGlobalSettings' both ways; the
        portal, which never tells of it, is not heard for it. A notice of a
        change that did not happen changes nothing."""
        self.stand_in([(*STANDARD, "uint32 0"),
                       ("org.kde.kdeglobals.KDE", "AnimationDurationFactor", "<0.5>")])
        config = tempfile.mkdtemp(prefix="typewriter-config-")
        self.addCleanup(shutil.rmtree, config, True)

        def write(factor, notice):
            with open(os.path.join(config, "kdeglobals"), "w") as kdeglobals:
                kdeglobals.write(f"[General]\nColorScheme=BreezeLight\n\n"
                                 f"[KDE]\nAnimationDurationFactor={factor}\n")
            programs.run(["gdbus", "emit", "--session", *notice], check=True, timeout=30)

        kconfig = ["--object-path", "/kdeglobals", "--signal",
                   "org.kde.kconfig.notify.ConfigChanged", "{'KDE': [b'AnimationDurationFactor']}"]
        kglobalsettings = ["--object-path", "/KGlobalSettings", "--signal",
                           "org.kde.KGlobalSettings.notifyChange", "3", "0"]
        write(0, kconfig)
        with dt.environment({"XDG_CURRENT_DESKTOP": "KDE", "XDG_CONFIG_HOME": config}):
            self.start()
        self.assertEqual(dt.title(self.program.main), CAPTION, "the caption at the first look")
        held = self.assert_held_still()
        self.assert_typing_from_a_space(lambda: write(1, kconfig))
        programs.run(["gdbus", "emit", "--session", *kconfig[:-1], "{'KDE': [b'x']}"],
                     check=True, timeout=30)
        self.assert_types()
        write(0, kglobalsettings)
        self.assert_held_still(held)

    def test_gnome_users_own_choice_over_the_portals(self):
        """Under GNOME, where GNOME Shell's portal says animations are off as it
        turned them off itself (no acceleration), the user's own setting
        decides, live both ways."""
        self.stand_in([(*GNOME, "false")])
        self.addCleanup(portal.set_gnome, pt.desktop, portal.GNOME, "enable-animations")
        portal.set_gnome_animations(pt.desktop, True)
        self.start_under_gnome()
        self.assert_types()
        portal.set_gnome_animations(pt.desktop, False)
        held = self.assert_held_still()
        self.assert_typing_from_a_space(lambda: portal.set_gnome_animations(pt.desktop, True))
        portal.set_gnome_animations(pt.desktop, False)
        self.assert_held_still(held)


if __name__ == "__main__":
    unittest.main(verbosity=2)
