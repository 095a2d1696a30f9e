"""The real program read by a real screen reader, Orca, under Xvfb with openbox:
what Orca would speak is read from its debug log, as no sound server runs here.
Orca and its settings live in a home folder of the test's own."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import desktop as dt

BINARY = os.environ["TYPEWRITER_BINARY"]
PICTURES = os.environ["TYPEWRITER_PICTURES"]
CAPTION = "Created by Quellmar"
MEMO = ("This marquee was created by Quellmar, of http://www.quillworks.example"
        "....quillworks.example is created by Ada & Milo. Email any questions to "
        "hello@quillworks.example")
# What Orca says as it comes to the text box; the box's first line follows.
MEMO_FOCUSED = "Credits read only text."
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?:\s*[\[{].*)?$")
# Orca writes its log through a block buffer, which would hold an utterance back
# until more follows; it is run with its log written line by line instead.
LINE_BY_LINE = ("import builtins, runpy, sys\n"
                "real = builtins.open\n"
                "def open(name, mode='r', *rest, **named):\n"
                "    if name == sys.argv[-1] and mode == 'w':\n"
                "        return real(name, mode, 1)\n"
                "    return real(name, mode, *rest, **named)\n"
                "builtins.open = open\n"
                "sys.argv[0] = 'orca'\n"
                "runpy.run_path('/usr/bin/orca', run_name='__main__')\n")


class ScreenReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="typewriter-orca-")
        # Orca and the settings service it starts keep their files in the home
        # folder, which must be in place before the session bus starts.
        os.environ.update({"HOME": cls.home, "XDG_CONFIG_HOME": os.path.join(cls.home, "config"),
                           "XDG_DATA_HOME": os.path.join(cls.home, "data"),
                           "XDG_CACHE_HOME": os.path.join(cls.home, "cache")})
        cls.desktop = dt.Desktop()
        import accessible
        cls.at = accessible
        cls.program = dt.Program(BINARY, PICTURES)
        cls.log = os.path.join(cls.home, "orca.log")
        cls.orca = subprocess.Popen(["/usr/bin/python3", "-c", LINE_BY_LINE,
                                     "-u", os.path.join(cls.home, "orca"), "--debug-file", cls.log],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.orca.terminate()
        try:
            cls.orca.wait(timeout=10)
        except subprocess.TimeoutExpired:
            cls.orca.kill()
            cls.orca.wait(timeout=10)
        cls.program.stop()
        cls.desktop.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    def spoken(self):
        """Everything Orca has said so far, utterance by utterance."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                return [match.group(1) for match in map(SPOKEN.search, log) if match]
        except FileNotFoundError:
            return []

    def says(self, after, accept, timeout=30):
        """Waits until Orca has said, after its first `after` utterances, what
        accept takes; returns what it said from then on."""
        return dt.wait_for(lambda: accept(self.spoken()[after:]) and self.spoken()[after:],
                           timeout, 0.1)

    def memo(self):
        return dt.wait_for(lambda: self.at.find(self.at.application(self.program.process.pid),
                                                "text", "Credits"))[0]

    def test_1_it_names_the_window_and_reads_the_credits_line(self):
        said = self.says(0, lambda said: MEMO_FOCUSED in said, 60)
        self.assertTrue(said, self.spoken())
        self.assertIn(CAPTION + " frame.", said)
        line = said[said.index(MEMO_FOCUSED) + 1]
        self.assertTrue(MEMO.startswith(line) and len(line) > 20, said)

    def test_2_it_says_nothing_while_the_marquees_type(self):
        self.assertTrue(self.says(0, lambda said: MEMO_FOCUSED in said, 60))
        before = len(self.spoken())
        time.sleep(5)
        self.assertEqual(self.spoken()[before:], [])

    def test_3_it_speaks_every_focus_change(self):
        self.assertTrue(self.says(0, lambda said: MEMO_FOCUSED in said, 60))
        for press in range(20):
            expected = "Exit push button." if press % 2 == 0 else MEMO_FOCUSED
            before = len(self.spoken())
            dt.key("Tab")
            self.assertTrue(self.says(before, lambda said: expected in said),
                            f"Tab {press + 1}: {self.spoken()[before:]}")
        self.assertTrue(dt.wait_for(lambda: self.memo().getState().contains(
            self.at.pyatspi.STATE_FOCUSED)))

    def test_4_line_by_line_it_reads_the_credits(self):
        memo = self.memo()
        lines = self.at.lines(memo)
        for line in lines[1:]:
            before = len(self.spoken())
            dt.key("Down")
            self.assertTrue(self.says(before, lambda said: line.strip() in
                                      [utterance.strip() for utterance in said]),
                            f"{line!r}: {self.spoken()[before:]}")

    def test_5_say_all_reads_the_whole_credits(self):
        dt.key("ctrl+Home")
        time.sleep(1)
        before = len(self.spoken())
        dt.key("KP_Add")
        said = self.says(before, lambda said: any(line.endswith("hello@quillworks.example")
                                                  for line in said))
        self.assertTrue(said, self.spoken()[before:])
        first = [i for i, line in enumerate(said) if line.startswith("This marquee")]
        self.assertTrue(first, said)
        self.assertEqual("".join(said[first[0]:]), MEMO)

    def test_6_the_title_is_the_whole_caption(self):
        before = len(self.spoken())
        dt.key("Insert+KP_Enter")
        self.assertTrue(self.says(before, lambda said: any(CAPTION in line for line in said)),
                        self.spoken()[before:])

    def test_7_each_missing_picture_is_announced_once(self):
        """Started in a folder without the pictures, the About window reports
        each missing file once: Orca announces each box once, and no more
        once they are dismissed."""
        folder = tempfile.mkdtemp(prefix="typewriter-empty-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        program = dt.Program(BINARY, folder)
        self.addCleanup(program.stop)
        self.assertTrue(dt.activate(program.main))
        before = len(self.spoken())
        for key, heard in (("F10", "menu bar."), ("Return", "Creator."), ("Return", None)):
            after = len(self.spoken())
            dt.key(key)
            if heard:
                self.assertTrue(self.says(after, lambda said: heard in said),
                                f"{key}: {self.spoken()[after:]}")
        texts = ["Cannot open file pic1.bmp.", "Cannot open file pic2.bmp."]
        announced = lambda said: [text for text in texts if any(text in line for line in said)]
        for count in (1, 2):
            self.assertTrue(self.says(before, lambda said: len(announced(said)) >= count),
                            f"box {count}: {self.spoken()[before:]}")
            dt.key("Return")
        # Each box opens at most a tick after the one before it is dismissed.
        time.sleep(3)
        said = self.spoken()[before:]
        for text in texts:
            self.assertEqual(sum(text in line for line in said), 1, said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
