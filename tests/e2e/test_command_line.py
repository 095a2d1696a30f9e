"""What the real program says without a window."""

import os
import re
import subprocess
import shutil
import tempfile
import unittest

import desktop as dt
import program_test as pt
from program_test import BINARY, setUpModule, tearDownModule


class CommandLine(unittest.TestCase):
    """What the program says without a window: its help, its version, the
    arguments it does not take, and that no display can be reached; and Qt's
    own options, which reach Qt."""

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
        for arguments, says in ((["--help"], usage), (["-h"], usage), (["-x", "--help"], usage),
                                (["-x", "--version"], version), (["--version", "--help"], version),
                                (["-style", "Fusion", "-h"], usage)):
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

    def test_an_argument_it_does_not_take_ends_it_before_a_window(self):
        # With a display to open windows on: the program ends all the same.
        for arguments, named in ((["-x"], "unknown option '-x'"),
                                 (["--helpme"], "unknown option '--helpme'"),
                                 (["pic1.bmp"], "unexpected argument 'pic1.bmp'"),
                                 (["-style", "Fusion", "-x", "-y"], "unknown option '-x'"),
                                 (["-platform=xcb"], "unknown option '-platform=xcb'"),
                                 (["--"], "unknown option '--'")):
            with self.subTest(arguments=arguments):
                result = self.run_program(arguments, DISPLAY=os.environ["DISPLAY"])
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertEqual(result.stderr, f"typewriter: {named}; try 'typewriter --help'\n")

    def test_qt_options_reach_qt(self):
        here = os.environ["DISPLAY"]
        result = self.run_program(["-platform", "nosuch"], DISPLAY=here)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, r'\Atypewriter: cannot start the platform plugin "nosuch": ')
        # A display named on the command line is the one said, not DISPLAY.
        result = self.run_program(["--display", ":4242"], DISPLAY=here)
        self.assertEqual((result.returncode, result.stderr),
                         (1, 'typewriter: no display to show windows on: cannot reach -display ":4242"\n'))
        # The display named on the command line alone, without DISPLAY.
        environment = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
        for arguments in (["-display", here], ["--display", here, "-style", "Windows", "-reverse"]):
            with self.subTest(arguments=arguments), tempfile.TemporaryDirectory() as folder:
                program = dt.Program(BINARY, folder, arguments, environment)
                try:
                    self.assertIsNotNone(program.main, "the main window shows on the display named")
                finally:
                    program.stop()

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


if __name__ == "__main__":
    dt.run_tests()
