"""Starts the programs that the tests and the benchmarks run, each only through
the table tools/programs.tsv, which names the Debian package that installs it.
A program that is not in the table fails at once, on every machine, whether
or not it happens to be installed there; one that is in it but not installed
fails with the package to install, or, where the table says it is optional,
skips the test that needs it, saying why."""

import collections
import os
import shutil
import subprocess
import sys
import unittest

TABLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "programs.tsv")
# Where Debian's packages install programs: a program found elsewhere on the
# PATH (a user's own build, another interpreter's shim) is not the one the set-up
# installed.
FOLDERS = ("/usr/bin", "/usr/sbin", "/bin", "/sbin")
GROUPS = ("build", "test", "system")
NEEDS = ("always", "optional")

Row = collections.namedtuple("Row", "program package group need why")


class NotInTable(Exception):
    """A program that the table does not name."""


class NotInstalled(Exception):
    """A program of the table that is needed always and is not installed."""


class OptionalMissing(unittest.SkipTest):
    """A program that the table calls optional and that is not installed: the
    test that needs it is skipped."""


def read_table(path=TABLE):
    """The table's rows, in order; raises ValueError for a row that is not five
    fields, with a known group and need."""
    rows = []
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 5 or not all(fields):
                raise ValueError(f"{path}:{number}: not five fields separated by tabs: {line!r}")
            row = Row(*fields)
            if row.group not in GROUPS or row.need not in NEEDS:
                raise ValueError(f"{path}:{number}: group {row.group!r} or need {row.need!r} "
                                 f"is none of {GROUPS} and {NEEDS}")
            rows.append(row)
    return rows


class Programs:
    """The programs of one table, found in Debian's folders."""

    def __init__(self, path=TABLE):
        self.table = path
        self.rows = {}
        for row in read_table(path):
            if row.program == "-":
                continue
            if row.program in self.rows:
                raise ValueError(f"{path}: {row.program} is named twice")
            self.rows[row.program] = row

    def path(self, name):
        """Where the named program is installed. A path outside Debian's folders
        is the project's own program, or this interpreter, and is taken as it is."""
        if os.path.dirname(name):
            if os.path.realpath(name) == os.path.realpath(sys.executable):
                return name
            if os.path.dirname(os.path.abspath(name)) not in FOLDERS:
                return name
            name = os.path.basename(name)
        row = self.rows.get(name)
        if row is None:
            raise NotInTable(f"{name} is not in {self.table}: name it there, with the Debian "
                             "package that installs it, before a test starts it")
        found = shutil.which(name, path=os.pathsep.join(FOLDERS))
        if found:
            return found
        if row.need == "optional":
            raise OptionalMissing(f"{name} is not installed (Debian's {row.package}, "
                                  f"optional: {row.why})")
        raise NotInstalled(f"{name} is not installed: scripts/setup {row.group} installs it "
                           f"(Debian's {row.package})")

    def require(self, *names):
        """Checks that the programs are there before a test begins to set up
        what needs them."""
        for name in names:
            self.path(name)

    def command(self, arguments):
        """The command with its program replaced by where it is installed."""
        arguments = list(arguments)
        return [self.path(arguments[0]), *arguments[1:]]

    def run(self, arguments, **options):
        """subprocess.run of a program of the table."""
        return subprocess.run(self.command(arguments), **options)

    def Popen(self, arguments, **options):
        """subprocess.Popen of a program of the table."""
        return subprocess.Popen(self.command(arguments), **options)


_programs = Programs()
path, require, command, run, Popen = (_programs.path, _programs.require, _programs.command,
                                      _programs.run, _programs.Popen)
