"""What the real program says without a window."""

import os
import re
import subprocess
import shutil
import tempfile
import unittest

import desktop as dt
import program_test as pt
import programs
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
            return programs.run([binary, *arguments], cwd=folder, env=env, capture_output=True,
                                text=True, timeout=60)

    def test_help_and_version_need_no_display(self):
        # The usage says what the program does, where it looks for its pictures
        # and that it takes no other arguments; the first of the two counts, and
        # the "--" that ends the options changes nothing.
        usage = ("Usage: typewriter", "pic1.bmp", "pic2.bmp", "folder the program is started in",
                 "no other arguments")
        version = f"typewriter {os.environ['TYPEWRITER_VERSION']}\n"
        for arguments, says in ((["--help"], usage), (["-h"], usage), (["--help", "--"], usage),
                                (["--version", "--help"], version),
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
                    result = programs.run([BINARY, *arguments], stdout=stdout,
                                          stderr=subprocess.PIPE, text=True, timeout=60,
                                          preexec_fn=None if output else closed)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, f"typewriter: write error: {reason}\n"))

    def test_an_argument_it_does_not_take_ends_it_before_a_window(self):
        # With a display to open windows on: the program ends all the same. The
        # first argument it does not take is the error, wherever --help stands;
        # after "--" every argument is an operand, of which it takes none.
        for arguments, named in ((["-x"], "unknown option '-x'"),
                                 (["--bogus", "--help"], "unknown option '--bogus'"),
                                 (["--help", "--bogus"], "unknown option '--bogus'"),
                                 (["--version", "-x", "-y"], "unknown option '-x'"),
                                 (["--", "pic1.bmp"], "unexpected argument 'pic1.bmp'"),
                                 (["-style", "Fusion", "--", "-x"], "unexpected argument '-x'"),
                                 (["--", "--help"], "unexpected argument '--help'"),
                                 (["--", "--"], "unexpected argument '--'"),
                                 (["--helpme"], "unknown option '--helpme'"),
                                 (["pic1.bmp"], "unexpected argument 'pic1.bmp'"),
                                 (["-style", "Fusion", "-x", "-y"], "unknown option '-x'"),
                                 (["-platform=xcb"], "unknown option '-platform=xcb'")):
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
        # "--" ends the options and leaves the program to run.
        for arguments in (["-display", here], ["--display", here, "-style", "Windows", "-reverse"],
                          ["-display", here, "--"]):
            with self.subTest(arguments=arguments), tempfile.TemporaryDirectory() as folder:
                program = dt.Program(BINARY, folder, arguments, environment)
                try:
                    self.assertIsNotNone(program.main, "the main window shows on the display named")
                finally:
                    program.stop()

    def test_a_start_that_fails_says_why_in_one_line(self):
        no_display = "no display to show windows on: "
        no_room = 'the screen "[^"]*" has no room for windows at a scale of '
        # The display that answers: only the platform plugin or its screen fails there.
        here = os.environ["DISPLAY"]
        with tempfile.TemporaryDirectory() as folder:
            renamed = os.path.join(folder, "schreibmaschine-\u00fc")
            shutil.copy(BINARY, renamed)
            # Qt's Wayland plugin writes a line of its own where this is not set.
            runtime = os.path.join(folder, "runtime")
            os.mkdir(runtime, 0o700)
            cases = (
                ([], {}, BINARY, "typewriter: " + no_display + "neither DISPLAY nor WAYLAND_DISPLAY is set"),
                ([], {"DISPLAY": ":4242"}, BINARY, "typewriter: " + no_display + 'cannot reach DISPLAY=":4242"'),
                ([], {"WAYLAND_DISPLAY": "nowhere-4242"}, BINARY,
                 "typewriter: " + no_display + 'cannot reach WAYLAND_DISPLAY="nowhere-4242"'),
                ([], {"DISPLAY": ":4242", "WAYLAND_DISPLAY": "nowhere-4242"}, BINARY,
                 "typewriter: " + no_display + 'cannot reach DISPLAY=":4242" or WAYLAND_DISPLAY="nowhere-4242"'),
                ([], {"DISPLAY": ":4242", "QT_QPA_PLATFORM": "xcb"}, BINARY,
                 "typewriter: " + no_display + 'cannot reach DISPLAY=":4242" (QT_QPA_PLATFORM="xcb")'),
                # Only the display of the platform asked for is named.
                (["-platform", "wayland"], {"DISPLAY": here, "XDG_RUNTIME_DIR": runtime}, BINARY,
                 "typewriter: " + no_display + 'WAYLAND_DISPLAY is not set (-platform "wayland")'),
                (["-platform", "xcb"], {"WAYLAND_DISPLAY": "nowhere-4242"}, BINARY,
                 "typewriter: " + no_display + 'DISPLAY is not set (-platform "xcb")'),
                ([], {"DISPLAY": here, "QT_QPA_PLATFORM": "nosuch"}, BINARY,
                 re.compile('typewriter: cannot start the platform plugin "nosuch": Could not find the '
                            r'Qt platform plugin "nosuch" in "" \(available: [^()]*\bxcb\b[^()]*\)')),
                # The option is the platform that fails, as Qt takes it over the variable.
                (["-platform", "nosuch"], {"DISPLAY": here, "QT_QPA_PLATFORM": "xcb"}, BINARY,
                 re.compile('typewriter: cannot start the platform plugin "nosuch": Could not find the '
                            r'Qt platform plugin "nosuch" in "" \(available: [^()]*\)')),
                # A plugin that starts without a screen, and screens whose scale
                # leaves no room to place a window in.
                (["-platform", "linuxfb:fb=/nonexistent/fb0"], {"DISPLAY": here}, BINARY,
                 re.compile('typewriter: the platform plugin "linuxfb" has no screen to show windows '
                            'on: .*/nonexistent/fb0.*')),
                ([], {"DISPLAY": here, "QT_SCALE_FACTOR": "0"}, BINARY,
                 re.compile("typewriter: " + no_room + r'0 \(QT_SCALE_FACTOR="0"\)')),
                ([], {"DISPLAY": here, "QT_SCALE_FACTOR": "nan"}, BINARY,
                 re.compile("typewriter: " + no_room + r'nan \(QT_SCALE_FACTOR="nan"\)')),
                ([], {"DISPLAY": here, "QT_SCALE_FACTOR": "-2"}, BINARY,
                 re.compile("typewriter: " + no_room + r'-2 \(QT_SCALE_FACTOR="-2"\)')),
                ([], {"DISPLAY": here, "QT_SCALE_FACTOR": "1e308"}, BINARY,
                 re.compile("typewriter: " + no_room + r'1e\+308 \(QT_SCALE_FACTOR="1e308"\)')),
                ([], {}, renamed, "schreibmaschine-\u00fc: " + no_display
                 + "neither DISPLAY nor WAYLAND_DISPLAY is set"))
            for arguments, environment, binary, line in cases:
                with self.subTest(arguments=arguments, environment=environment,
                                  binary=os.path.basename(binary)):
                    result = self.run_program(arguments, binary, **environment)
                    self.assertEqual((result.returncode, result.stdout), (1, ""), result.stderr)
                    if isinstance(line, str):
                        self.assertEqual(result.stderr, line + "\n")
                    else:
                        self.assertRegex(result.stderr, r"\A" + line.pattern + r"\n\Z")

if __name__ == "__main__":
    dt.run_tests()
