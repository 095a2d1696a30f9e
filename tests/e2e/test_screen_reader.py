"""The real program read by a real screen reader, Orca, under Xvfb with openbox:
what Orca hands its speech server to speak is read from its debug log. Orca, its settings and its
speech live in a home folder of the test's own: a speech server of the test's
with only the dummy voice, playing into a sound device that discards it, so
that whatever voices and sound servers the machine has play no part."""

import errno
import html
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import desktop as dt
import programs
from program_test import BINARY, PICTURES, at
CAPTION, MEMO = dt.CAPTION, dt.MEMO
# What Orca says as it comes to the text box; the box's first line follows.
MEMO_FOCUSED = "Credits read only text."
# Each utterance as the speech server is given it: speech markup, whose marks
# tell Orca how far the voice has come.
SPOKEN = re.compile(r"SPEECH DISPATCHER: Speaking '<speak>(.*)</speak>'")
MARKUP = re.compile(r"<[^>]*>")
# Orca writes its log through a block buffer, which would hold an utterance back
# until more follows; it is run with its log written line by line instead. It
# also declines to start while any other Orca of the same user runs, be it the
# user's own or another run of this test's, though each speaks on a bus of its
# own: that check is left out. The launcher is given Orca's script, then the
# arguments for Orca.
LAUNCHER = ("import builtins, sys\n"
            "orca = sys.argv.pop(1)\n"
            "real = builtins.open\n"
            "def open(name, mode='r', *rest, **named):\n"
            "    if name == sys.argv[-1] and mode == 'w':\n"
            "        return real(name, mode, 1)\n"
            "    return real(name, mode, *rest, **named)\n"
            "builtins.open = open\n"
            "sys.argv[0] = 'orca'\n"
            "script = {'__name__': 'orca', '__file__': orca}\n"
            "with real(orca) as source:\n"
            "    exec(compile(source.read(), orca, 'exec'), script)\n"
            "script['otherOrcas'] = lambda: []\n"
            "sys.exit(script['main']())\n")


class ScreenReader(unittest.TestCase):
    failed = False

    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="typewriter-orca-")
        cls.addClassCleanup(cls.remove_home)
        # Orca and the settings service it starts keep their files in the home
        # folder, which must be in place before the session bus starts.
        os.environ.update({"HOME": cls.home, "XDG_CONFIG_HOME": os.path.join(cls.home, "config"),
                           "XDG_DATA_HOME": os.path.join(cls.home, "data"),
                           "XDG_CACHE_HOME": os.path.join(cls.home, "cache")})
        cls.desktop = dt.Desktop()
        cls.addClassCleanup(cls.desktop.close)
        cls.at = at
        cls.start_speech()
        cls.log = os.path.join(cls.home, "orca.log")
        cls.desktop.processes.append(programs.Popen(
            ["python3", "-c", LAUNCHER, programs.path("orca"), "-u",
             os.path.join(cls.home, "orca"), "--debug-file", cls.log],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not dt.wait_for(cls.spoken, 60, 0.1):
            raise RuntimeError("Orca did not speak: " + cls.log_tail(cls.log))
        # What Orca says as the program's window first comes up.
        before = len(cls.spoken())
        with open(os.path.join(cls.home, "program.log"), "w") as errors:
            cls.program = dt.Program(BINARY, PICTURES, errors=errors)
        cls.desktop.processes.append(cls.program.process)
        cls.app = dt.wait_for(lambda: cls.at.application(cls.program.process.pid))
        cls.arrival = dt.wait_for(lambda: MEMO_FOCUSED in cls.spoken()[before:-1]
                                  and cls.spoken()[before:], 60, 0.1)
        if not cls.arrival:
            raise RuntimeError(f"Orca did not read the program: {cls.spoken()[before:]}")

    def run(self, result=None):
        failures = len(result.failures) + len(result.errors) if result else 0
        super().run(result)
        if result and len(result.failures) + len(result.errors) > failures:
            type(self).failed = True
            ended = self.program.process.poll() if hasattr(self, "program") else None
            if ended is not None:
                print(f"The program had ended, with {ended}", flush=True)

    @classmethod
    def remove_home(cls):
        """Removes the home folder, but keeps it when a test failed: Orca's log
        there tells what Orca heard of the keys and the program, and why it
        spoke; the program's own tells what it said of itself."""
        if cls.failed or not getattr(cls, "arrival", None):
            print(f"Orca's log and the program's are kept in {cls.home}", flush=True)
        else:
            shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def start_speech(cls):
        """A speech server of the test's own, at the address where Orca looks
        for one, with the dummy voice alone, which plays into ALSA's null device."""
        folder = os.path.join(cls.home, "speech")
        modules = os.path.join(folder, "modules")
        os.makedirs(modules)
        os.symlink("/usr/lib/speech-dispatcher-modules/sd_dummy", os.path.join(modules, "sd_dummy"))
        with open(os.path.join(folder, "speechd.conf"), "w") as config:
            config.write(f'LogDir "{folder}"\nAudioOutputMethod "alsa"\n'
                         'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n')
        with open(os.path.join(cls.home, ".asoundrc"), "w") as sound:
            sound.write("pcm.!default { type null }\n")
        socket = os.path.join(cls.desktop.runtime, "speech-dispatcher", "speechd.sock")
        os.makedirs(os.path.dirname(socket))
        os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        cls.desktop.processes.append(programs.Popen(
            ["speech-dispatcher", "--run-single", "--config-dir", folder, "--module-dir", modules,
             "--communication-method", "unix_socket", "--socket-path", socket, "--timeout", "0"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        log = os.path.join(folder, "speech-dispatcher.log")
        if not dt.wait_for(lambda: "waiting for clients" in cls.log_tail(log), 30, 0.05):
            raise RuntimeError("the speech server did not start: " + cls.log_tail(log))

    @staticmethod
    def log_tail(path):
        try:
            with open(path, errors="replace") as log:
                return log.read()[-3000:]
        except FileNotFoundError:
            return ""

    def setUp(self):
        """The program's text box has the focus and the caret at its start, and
        Orca has said all it had to say of the way there."""
        self.assertTrue(dt.activate(self.program.main))
        memo = self.memo()
        for _ in range(3):
            if self.at.focused(memo):
                break
            dt.key("Tab")
            dt.wait_for(lambda: self.at.focused(memo), 5)
        self.assertTrue(self.at.focused(memo), "the text box has the focus")
        dt.key("ctrl+Home")
        self.assertTrue(dt.wait_for(lambda: memo.queryText().caretOffset == 0, 10))
        self.assertTrue(self.quiet(), self.spoken()[-5:])

    def quiet(self, seconds=1.0):
        """Waits until Orca has said nothing new for some seconds."""
        heard = [len(self.spoken()), time.monotonic()]

        def still():
            count = len(self.spoken())
            if count != heard[0]:
                heard[:] = [count, time.monotonic()]
            return time.monotonic() - heard[1] >= seconds
        return dt.wait_for(still, 30, 0.1)

    @classmethod
    def spoken(cls):
        """Everything Orca has said so far, utterance by utterance."""
        try:
            with open(cls.log, encoding="utf-8", errors="replace") as log:
                return [html.unescape(MARKUP.sub("", match.group(1)))
                        for match in map(SPOKEN.search, log) if match]
        except FileNotFoundError:
            return []

    def says(self, after, accept, timeout=30):
        """Waits until Orca has said, after its first `after` utterances, what
        accept takes; returns what it said from then on."""
        return dt.wait_for(lambda: accept(self.spoken()[after:]) and self.spoken()[after:],
                           timeout, 0.1)

    def memo(self):
        return dt.wait_for(lambda: self.at.find(self.app, "text", "Credits"))[0]

    def test_it_names_the_window_and_reads_the_credits_line(self):
        said = self.arrival
        self.assertIn(CAPTION + " frame.", said[:said.index(MEMO_FOCUSED)])
        line = said[said.index(MEMO_FOCUSED) + 1]
        self.assertTrue(MEMO.startswith(line) and len(line) > 20, said)

    def test_it_says_nothing_while_the_marquees_type(self):
        before = len(self.spoken())
        time.sleep(5)
        self.assertEqual(self.spoken()[before:], [])

    def test_it_speaks_every_focus_change(self):
        for press in range(20):
            expected = "Exit push button." if press % 2 == 0 else MEMO_FOCUSED
            before = len(self.spoken())
            dt.key("Tab")
            self.assertTrue(self.says(before, lambda said: expected in said),
                            f"Tab {press + 1}: {self.spoken()[before:]}")
        self.assertTrue(dt.wait_for(lambda: self.at.focused(self.memo())))

    def test_line_by_line_it_reads_the_credits(self):
        lines = self.at.lines(self.memo())
        self.assertGreater(len(lines), 2)
        for line in lines[1:]:
            before = len(self.spoken())
            dt.key("Down")
            self.assertTrue(self.says(before, lambda said: line.strip() in
                                      [utterance.strip() for utterance in said]),
                            f"{line!r}: {self.spoken()[before:]}")

    def spoken_after(self, keys, accept, holding=None):
        """Presses the keys, with the modifier holding held down from before
        them until Orca has said what accept takes of its utterances, stripped;
        returns, once it has then said nothing more for a second, all it said
        after them."""
        before = len(self.spoken())
        stripped = lambda said: [utterance.strip() for utterance in said]
        # A person holds Ctrl until the word is read; xdotool's ctrl+Right
        # lets go of Ctrl a few milliseconds after pressing it, before Right
        # even. Qt hands the program each key only once Orca has had it, so
        # Ctrl's release can reach Orca before the caret moves, and Orca, which
        # tells a word's move from a character's by the modifiers of the last
        # key it saw, then reads the character.
        if holding:
            dt.run("xdotool", "keydown", holding)
        try:
            dt.run("xdotool", "key", *keys) if holding else dt.key(*keys)
            said = self.says(before, lambda said: accept(stripped(said)))
        finally:
            if holding:
                dt.run("xdotool", "keyup", holding)
        self.assertTrue(said, f"{keys}: {self.spoken()[before:]}")
        self.assertTrue(self.quiet(), self.spoken()[-5:])
        return stripped(self.spoken()[before:])

    def test_word_by_word_it_reads_each_word(self):
        """Ctrl+Right from the start speaks the first word, and on; Ctrl+Left
        the word it comes back over."""
        memo = self.memo()
        for word, caret in (("This", 5), ("marquee", 13), ("was", 17)):
            self.spoken_after(["Right"], lambda said: word in said, holding="ctrl")
            self.assertEqual(memo.queryText().caretOffset, caret)
        self.spoken_after(["Left"], lambda said: "was" in said, holding="ctrl")
        self.assertEqual(memo.queryText().caretOffset, 13)

    def test_pages_read_the_line_they_come_to(self):
        """The box holds every line on one page: PageDown goes to the end, and
        Orca reads the last line; PageUp to the start, and the first."""
        lines = [line.strip() for line in self.at.lines(self.memo())]
        text = self.memo().queryText()
        self.spoken_after(["Next"], lambda said: lines[-1] in said)
        self.assertEqual(text.caretOffset, text.characterCount)
        self.spoken_after(["Prior"], lambda said: lines[0] in said)
        self.assertEqual(text.caretOffset, 0)

    def test_end_of_the_web_address_line_is_its_end(self):
        """The first line breaks inside the web address, with no space: End
        there says what it says at the end of the last line (nothing follows
        the caret on it), not the next line's first letter."""
        lines = self.at.lines(self.memo())
        text = self.memo().queryText()
        self.assertFalse(lines[0].endswith(" "))
        dt.key("ctrl+End", "Home")
        self.assertTrue(dt.wait_for(
            lambda: text.caretOffset == text.characterCount - len(lines[-1]), 10))
        self.assertTrue(self.quiet(), self.spoken()[-5:])
        at_the_end = self.spoken_after(["End"], any)
        dt.key("ctrl+Home")
        self.assertTrue(dt.wait_for(lambda: text.caretOffset == 0, 10))
        self.assertTrue(self.quiet(), self.spoken()[-5:])
        said = self.spoken_after(["End"], lambda said: at_the_end[-1] in said)
        self.assertEqual(text.caretOffset, len(lines[0]))
        self.assertNotIn(lines[1][0], said)

    def test_say_all_reads_the_whole_credits(self):
        before = len(self.spoken())
        dt.key("KP_Add")
        said = self.says(before, lambda said: any(line.endswith("hello@quillworks.example")
                                                  for line in said))
        self.assertTrue(said, self.spoken()[before:])
        first = [i for i, line in enumerate(said) if line.startswith("This marquee")]
        self.assertTrue(first, said)
        self.assertEqual("".join(said[first[0]:]), MEMO)

    def test_the_title_is_the_whole_caption(self):
        before = len(self.spoken())
        dt.key("Insert+KP_Enter")
        self.assertTrue(self.says(before, lambda said: any(CAPTION in line for line in said)),
                        self.spoken()[before:])

    def test_about_is_quiet_while_its_picture_changes_and_escape_closes_it(self):
        for key, heard in (("F10", "About."), ("Return", "Creator."),
                           ("Return", "Close push button.")):
            after = len(self.spoken())
            dt.key(key)
            self.assertTrue(self.says(after, lambda said: any(heard in line for line in said)),
                            f"{key}: {self.spoken()[after:]}")
        self.assertTrue(self.quiet(), self.spoken()[-5:])
        # The picture changes ten times a second meanwhile.
        after = len(self.spoken())
        time.sleep(5)
        self.assertEqual(self.spoken()[after:], [])
        dt.key("Escape")
        self.assertTrue(self.says(after, lambda said: any(CAPTION + " frame." in line
                                                          for line in said)),
                        self.spoken()[after:])
        self.assertIsNone(self.program.window_with(lambda t: t == "About"))

    def test_each_missing_picture_is_announced_once(self):
        """Started in a folder without the pictures, the About window reports
        each missing file once: Orca announces each box once, its message and
        the line below it that names the file with its folder and why, and no
        more once they are dismissed."""
        folder = tempfile.mkdtemp(prefix="typewriter-empty-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        program = dt.Program(BINARY, folder)
        self.addCleanup(program.stop)
        self.assertTrue(dt.activate(program.main))
        before = len(self.spoken())
        for key, heard in (("F10", "About."), ("Return", "Creator."), ("Return", None)):
            after = len(self.spoken())
            dt.key(key)
            if heard:
                self.assertTrue(self.says(after, lambda said: heard in said),
                                f"{key}: {self.spoken()[after:]}")
        messages = sorted(dt.MISSING_PICTURES)
        why = {message: f"{os.path.realpath(folder)}/{message.split()[-1][:-1]}: "
               f"{os.strerror(errno.ENOENT)}." for message in messages}
        told = lambda said, message: all(any(text in line for line in said)
                                         for text in (message, why[message]))
        announced = lambda said: [message for message in messages if told(said, message)]
        for count in (1, 2):
            self.assertTrue(self.says(before, lambda said: len(announced(said)) >= count),
                            f"box {count}: {self.spoken()[before:]}")
            dt.key("Return")
        # Each box opens at most a tick after the one before it is dismissed.
        time.sleep(3)
        said = self.spoken()[before:]
        for message in messages:
            for text in (message, why[message]):
                self.assertEqual(sum(text in line for line in said), 1, said)


if __name__ == "__main__":
    dt.run_tests()
