"""The real program with real input: its text box, its buttons and its menu."""

import os
import time

import desktop as dt
import program_test as pt
from program_test import SHOTS, ProgramTest, at, setUpModule, tearDownModule

MEMO = dt.MEMO
# Half the time a caret blinks in, as Qt's default flash time, which a desktop
# without a setting of its own leaves, gives it.
HALF_BLINK = 0.5


def colour(pixels, width, x, y):
    """The colour at a point of what grab gave for a rectangle that wide."""
    blue, green, red = pixels[4 * (y * width + x):4 * (y * width + x) + 3]
    return red, green, blue

class Input(ProgramTest):
    """The text box and the buttons with real input, and the menu from the
    keyboard under each style."""

    def memo_points(self):
        """Points on the first line of the memo's text: near its start and further on."""
        x, y, width, height = at.extents(self.memo())
        return (x + 8, y + 12), (x + width - 40, y + 12)

    def typed_at(self, point):
        """Whether the memo shows a typed character at the point: ink darker
        than its light base."""
        x, y = point
        pixels = dt.grab(x - 6, y - 4, 12, 8)
        return any(max(pixels[i:i + 3]) < 128 for i in range(0, len(pixels), 4))

    def copied(self):
        """What Ctrl+C in the memo puts on the clipboard."""
        self.set_clipboard("nothing yet")
        # xclip holds the clipboard from a process of its own, which may take
        # it only after a quick Ctrl+C, and keep it.
        self.assertTrue(dt.wait_for(lambda: dt.clipboard() == "nothing yet", 10),
                        "xclip holds the clipboard")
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
        # A click past what has been typed puts the caret at its end, and the
        # typing starts over from a single space every 12 s: Shift+click goes
        # as the typing reaches the point afresh, seconds before it starts over.
        self.assertTrue(dt.wait_for(lambda: not self.typed_at(end), 30)
                        and dt.wait_for(lambda: self.typed_at(end), 30),
                        "the typing reaches the point to click")
        dt.shift_click(*end)
        extended = dt.wait_for(lambda: self.selection() != "This" and self.selection(), 10)
        self.assertTrue(extended and extended.startswith("This") and len(extended) > 4,
                        "Shift+click extends the selection")
        self.assertEqual(self.copied(), extended)

        # A click puts the caret and selects nothing: Copy takes the whole message.
        dt.click(*start)
        self.assertTrue(dt.wait_for(lambda: self.selection() == "", 10))
        self.assertEqual(self.copied(), MEMO)

    @staticmethod
    def lit(pixels, cell, ground):
        """Whether a caret shows in the cell: a column of it stands out from
        the ground by 3:1 almost all the way down, as no glyph of its line does."""
        x, y, width, height = cell
        return any(sum(dt.contrast_ratio(colour(pixels, width, column, row), ground) >= 3
                       for row in range(height)) >= height - 2 for column in range(width))

    def test_the_caret_shows_where_the_keys_put_it_and_blinks(self):
        """In the light look and the dark one, after Right 5 times and after
        End, the caret shows where the accessibility tree has it and blinks;
        two screenshots half a blink apart differ only in the caret's cell and
        where the typing added ink."""
        looks = (("light", {}), ("dark", {"QT_STYLE_OVERRIDE": "Adwaita-Dark"}))
        for look, environment in looks:
            for name, keys, offset in (("right-5", ["Right"] * 5, 5), ("end", ["End"], None)):
                with self.subTest(look=look, keys=name):
                    with dt.environment(environment):
                        program = self.start()
                    self.assertTrue(dt.activate(program.main))
                    memo = self.memo()
                    self.assertTrue(dt.wait_for(lambda: at.focused(memo), 10))
                    text = memo.queryText()
                    dt.key("ctrl+Home", *keys)
                    if offset is None:
                        offset = text.getTextAtOffset(0, at.pyatspi.TEXT_BOUNDARY_LINE_START)[2]
                        offset -= text.getText(offset - 1, offset).isspace()
                    self.assertTrue(dt.wait_for(lambda: text.caretOffset == offset, 10),
                                    f"{name}: the caret at {text.caretOffset}, not {offset}")
                    cell = pt.caret_cell(text)
                    mx, my, mw, mh = at.extents(memo)
                    area = (mx + pt.MEMO_FRAME, my + pt.MEMO_FRAME,
                            mw - 2 * pt.MEMO_FRAME, mh - 2 * pt.MEMO_FRAME)
                    # The bottom of the box, below the last line, is its ground.
                    ground = colour(dt.grab(mx + mw // 2, my + mh - 8, 1, 1), 1, 0, 0)
                    self.assertTrue(dt.wait_for(lambda: self.lit(dt.grab(*cell), cell, ground), 20),
                                    f"{look}, {name}: the caret shows at {cell}")
                    if SHOTS:
                        dt.screenshot(os.path.join(SHOTS, f"caret-{look}-{name}.png"))
                    self.assertTrue(dt.wait_for(lambda: not self.lit(dt.grab(*cell), cell, ground),
                                                20), f"{look}, {name}: the caret blinks")
                    self.assert_blinks_alone(area, cell, ground)
                    program.stop()

    def assert_blinks_alone(self, area, cell, ground):
        """Screenshots of the box half a blink apart differ only in the caret's
        cell, and where there was ground before, where the typing adds ink;
        until a pair of them shows the caret blink. A pair across the typing's
        start over, which clears the box, says nothing."""
        x, y, width, height = area
        inside = lambda px, py: (cell[0] <= x + px < cell[0] + cell[2]
                                 and cell[1] <= y + py < cell[1] + cell[3])
        on_ground = lambda pixels, px, py: dt.contrast_ratio(colour(pixels, width, px, py),
                                                             ground) <= 1.05
        end = time.monotonic() + 60
        while time.monotonic() < end:
            before = dt.grab(*area)
            time.sleep(HALF_BLINK)
            after = dt.grab(*area)
            changed = [(px, py) for py in range(height) for px in range(width)
                       if colour(before, width, px, py) != colour(after, width, px, py)]
            cleared = [(px, py) for px, py in changed if on_ground(after, px, py)]
            if len(cleared) > 2 * cell[3]:
                continue
            stray = [(x + px, y + py) for px, py in changed
                     if not inside(px, py) and not on_ground(before, px, py)]
            self.assertEqual(stray[:10], [], "pixels beside the caret changed")
            if any(inside(px, py) for px, py in changed):
                return
        self.fail("no two screenshots half a blink apart showed the caret blink")

    def test_every_unit_is_answered_at_every_offset(self):
        """Through AT-SPI, the text box answers every boundary at every offset,
        its ends and past them included, with a part of the credits line, and
        types on. Qt's bridge hands the program the unit alone, not whether by
        its starts or its ends: a word by its ends is answered as by its starts."""
        self.start()
        self.assertTrue(dt.activate(self.program.main))
        text = self.memo().queryText()
        length = text.characterCount
        boundaries = [getattr(at.pyatspi, "TEXT_BOUNDARY_" + name) for name in
                      ("CHAR", "WORD_START", "WORD_END", "SENTENCE_START", "SENTENCE_END",
                       "LINE_START", "LINE_END")]
        for offset in range(-1, length + 2):
            for boundary in boundaries:
                said, start, end = text.getTextAtOffset(offset, boundary)
                self.assertEqual(said, MEMO[start:end], (offset, boundary))
        self.assertEqual(text.getTextAtOffset(length, at.pyatspi.TEXT_BOUNDARY_WORD_START)[0],
                         "example")
        self.assertEqual(text.getTextAtOffset(-1, at.pyatspi.TEXT_BOUNDARY_SENTENCE_START)[0],
                         MEMO[MEMO.index("Email"):])
        by_starts = text.getTextAtOffset(7, at.pyatspi.TEXT_BOUNDARY_WORD_START)
        self.assertEqual(tuple(by_starts), ("marquee ", 5, 13))
        self.assertEqual(text.getTextAtOffset(7, at.pyatspi.TEXT_BOUNDARY_WORD_END), by_starts)
        inks = [self.memo_ink()]
        self.assertTrue(dt.wait_for(lambda: inks.append(self.memo_ink()) or len(set(inks)) > 2,
                                    20), "the box types on")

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


if __name__ == "__main__":
    dt.run_tests()
