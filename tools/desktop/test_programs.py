"""The desktop helpers' own tests of how they start programs: only through the
table of programs, which the set-up installs from, with no script of the
project's starting one past it; and a test that needs an optional program
that is missing is skipped, saying why. Needs no desktop."""

import ast
import os
import shutil
import sys
import tempfile
import textwrap
import unittest

import programs

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
SETUP = os.path.join(TOP, "scripts", "setup")
# Where the project's Python starts programs: the desktop helpers, the tests and
# the benchmarks.
SCRIPTS = [os.path.join(TOP, folder) for folder in ("tools", "tests", "bench")]
# The calls that start a program, and the places that may make them: the
# table's own module, and the one that starts the program under test.
STARTS = {("subprocess", name) for name in ("run", "Popen", "call", "check_call", "check_output")}
STARTS |= {("os", name) for name in ("system", "popen", "execv", "execvp", "execl", "execlp",
                                     "spawnv", "spawnvp", "posix_spawn", "posix_spawnp")}
ALLOWED = {("programs.py", "Programs.run"), ("programs.py", "Programs.Popen"),
           ("program.py", "Program.__init__")}
# A name that no Debian package installs.
ABSENT = "typewriter-tests-absent-program"


class Table(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="typewriter-programs-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.marker = os.path.join(self.folder, "started")

    def table(self, *rows):
        """A table of its own, each row its fields joined by tabs."""
        path = os.path.join(self.folder, "programs.tsv")
        with open(path, "w") as file:
            file.write("# program\tpackage\tgroup\tneed\twhat for\n\n")
            file.writelines("\t".join(row) + "\n" for row in rows)
        return path

    def test_a_program_not_in_the_table_fails_at_once_though_installed(self):
        touch = shutil.which("touch")
        self.assertTrue(touch, "touch is installed here, as on every Debian system")
        own = self.table(("xdotool", "xdotool", "test", "always", "input"))
        for table, run in ((programs.TABLE, programs.run), (own, programs.Programs(own).run)):
            for name in ("touch", touch):
                with self.subTest(table=table, name=name):
                    with self.assertRaises(programs.NotInTable) as raised:
                        run([name, self.marker])
                    self.assertIn(table, str(raised.exception))
                    self.assertFalse(os.path.exists(self.marker), "nothing was started")

    def test_a_program_in_the_table_is_started_from_debian_s_folders(self):
        own = programs.Programs(self.table(("touch", "coreutils", "test", "always", "a file")))
        self.assertEqual(own.run(["touch", self.marker]).returncode, 0)
        self.assertTrue(os.path.exists(self.marker))
        self.assertIn(os.path.dirname(own.path("touch")), programs.FOLDERS)

    def test_a_missing_program_fails_or_skips_as_the_table_says(self):
        cases = (("always", programs.NotInstalled, ["scripts/setup test", "absent-package"]),
                 ("optional", programs.OptionalMissing, ["absent-package", "a desktop"]))
        for need, error, said in cases:
            with self.subTest(need=need):
                own = programs.Programs(self.table((ABSENT, "absent-package", "test", need,
                                                    "a desktop")))
                with self.assertRaises(error) as raised:
                    own.Popen([ABSENT])
                for words in said:
                    self.assertIn(words, str(raised.exception))
        self.assertTrue(issubclass(programs.OptionalMissing, unittest.SkipTest))
        self.assertFalse(issubclass(programs.NotInstalled, unittest.SkipTest))

    def test_the_project_s_own_programs_and_this_interpreter_are_started_by_path(self):
        script = os.path.join(self.folder, "own")
        with open(script, "w") as file:
            file.write(f"#!/bin/sh\nexec touch {self.marker}\n")
        os.chmod(script, 0o755)
        own = programs.Programs(self.table(("xdotool", "xdotool", "test", "always", "input")))
        self.assertEqual(own.run([script]).returncode, 0)
        self.assertTrue(os.path.exists(self.marker))
        self.assertEqual(own.run([sys.executable, "-c", "pass"]).returncode, 0)

    def test_a_table_that_is_not_well_formed_is_refused(self):
        cases = {
            "four fields": ("xdotool", "xdotool", "test", "always"),
            "an empty field": ("xdotool", "", "test", "always", "input"),
            "an unknown group": ("xdotool", "xdotool", "tests", "always", "input"),
            "an unknown need": ("xdotool", "xdotool", "test", "sometimes", "input"),
            "spaces for tabs": ("xdotool xdotool test always input",),
        }
        for case, row in cases.items():
            with self.subTest(case=case), self.assertRaises(ValueError):
                programs.Programs(self.table(row))
        twice = ("xdotool", "xdotool", "test", "always", "input")
        with self.assertRaisesRegex(ValueError, "xdotool is named twice"):
            programs.Programs(self.table(twice, twice))
        # A package alone may be needed by several groups' rows.
        programs.Programs(self.table(("-", "qt6-wayland", "test", "always", "a plugin"),
                                     ("-", "fonts-dejavu-core", "build", "always", "a font")))

    def test_the_set_up_installs_the_packages_of_the_table_s_groups(self):
        rows = programs.read_table()
        for group, groups in (("build", {"build"}), ("test", {"build", "test"})):
            with self.subTest(group=group):
                listed = programs.run([SETUP, "--list", group], capture_output=True,
                                      text=True, check=True, timeout=60).stdout.split()
                expected = list(dict.fromkeys(row.package for row in rows if row.group in groups))
                self.assertEqual(listed, expected)


class Sources(unittest.TestCase):
    def test_no_script_starts_a_program_past_the_table(self):
        found = []
        for top in SCRIPTS:
            for folder, _, files in os.walk(top):
                for name in files:
                    if name.endswith(".py"):
                        found += starts(os.path.join(folder, name))
        self.assertTrue(any(place == ("program.py", "Program.__init__") for place, _ in found),
                        "the scan finds the start of the program under test")
        past = [f"{path}:{line}" for place, (path, line) in found if place not in ALLOWED]
        self.assertEqual(past, [], "start these through programs.run or programs.Popen")


def starts(path):
    """Where the file calls one of STARTS: ((file name, enclosing function),
    (path, line)) for each."""
    found = []

    def visit(node, scope):
        for child in ast.iter_child_nodes(node):
            inner = scope
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                inner = f"{scope}.{child.name}" if scope else child.name
            if (isinstance(child, ast.Call) and isinstance(child.func, ast.Attribute)
                    and isinstance(child.func.value, ast.Name)
                    and (child.func.value.id, child.func.attr) in STARTS):
                found.append(((os.path.basename(path), scope), (path, child.lineno)))
            visit(child, inner)

    with open(path, encoding="utf-8") as file:
        visit(ast.parse(file.read(), path), "")
    return found


class Skipping(unittest.TestCase):
    def test_a_script_whose_optional_program_is_missing_is_skipped_saying_why(self):
        folder = tempfile.mkdtemp(prefix="typewriter-programs-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        table = os.path.join(folder, "programs.tsv")
        with open(table, "w") as file:
            file.write(f"{ABSENT}\tabsent-package\ttest\toptional\tan optional desktop\n")
        script = os.path.join(folder, "test_script.py")
        with open(script, "w") as file:
            file.write(textwrap.dedent(f"""\
                import unittest
                import programs
                import runner

                def setUpModule():
                    programs.Programs({table!r}).require({ABSENT!r})

                class Needs(unittest.TestCase):
                    def test_it(self):
                        self.fail("ran without its program")

                runner.run_tests()
                """))
        result = programs.run([sys.executable, script], capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, PYTHONPATH=HERE))
        self.assertEqual(result.returncode, 77, result.stderr)
        self.assertIn("absent-package", result.stderr)
        self.assertIn("an optional desktop", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
