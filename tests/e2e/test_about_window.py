"""The About window of the real program: its pictures, alternating at random."""

import os
import time

import desktop as dt
import program_test as pt
from program_test import SHOTS, ProgramTest, at, near, setUpModule, tearDownModule

BLUE, ORANGE = dt.BLUE, dt.ORANGE

class AboutWindow(ProgramTest):
    def test_pictures_alternate_at_random(self):
        program = self.start()
        if SHOTS:
            # Most of the credits typed: a reset, then some seven seconds.
            self.memo_starts_over(20)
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


if __name__ == "__main__":
    dt.run_tests()
