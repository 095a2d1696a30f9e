"""The real program with real input: its text box, its buttons and its menu."""

import desktop as dt
import program_test as pt
from program_test import ProgramTest

MEMO = dt.MEMO

at = None


def setUpModule():
    global at
    at = pt.start_desktop()


def tearDownModule():
    pt.close_desktop()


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
