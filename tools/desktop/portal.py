"""The desktop's Settings portal on a test session's bus, for the tests and the
benchmarks: Debian's own, which publishes GNOME's settings from a dconf
database of the session's own, and a stand-in of the tests' own
(stand_in_portal.py) for the keys Debian's does not publish."""

import os
import select
import subprocess
import sys

APPEARANCE = "org.freedesktop.appearance"
GNOME = "org.gnome.desktop.interface"
GNOME_ACCESSIBILITY = "org.gnome.desktop.a11y.interface"
STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stand_in_portal.py")


def gsettings_environment(session):
    """Where the session keeps its dconf database: never the user's own."""
    config = os.path.join(session.runtime, "config")
    os.makedirs(config, exist_ok=True)
    return dict(os.environ, XDG_CONFIG_HOME=config)


def use_gnome_portal(session):
    """Lets the session's bus start Debian's portal with its GTK backend when it
    is first asked, as on a GNOME desktop. The backend is a GTK program on the
    session's display; the program under test is told nothing of GNOME."""
    environment = gsettings_environment(session)
    subprocess.run(["dbus-update-activation-environment", "DISPLAY", "XDG_RUNTIME_DIR",
                    "XDG_CURRENT_DESKTOP=GNOME", "XDG_CONFIG_HOME=" + environment["XDG_CONFIG_HOME"]],
                   check=True, timeout=30, env=environment)


def set_gnome(session, schema, key, value=None):
    """Sets one of GNOME's settings in the session's database, as its settings
    panel does, or with no value puts it back to its default."""
    command = ["set", schema, key, value] if value is not None else ["reset", schema, key]
    subprocess.run(["gsettings", *command], check=True, timeout=30,
                   env=gsettings_environment(session))


def set_gnome_animations(session, enabled):
    """What GNOME's settings panel sets when reduced animation is turned on or off."""
    set_gnome(session, GNOME, "enable-animations", "true" if enabled else "false")


class StandInPortal:
    """The stand-in portal, holding settings given as (group, key, value) with the
    value in GVariant's text form ("uint32 1", "false"). With hold, it answers
    no call until answer(). It owns the portal's name on the session bus until
    it is closed."""

    def __init__(self, settings=(), hold=False):
        command = [sys.executable, STAND_IN] + (["--hold"] if hold else [])
        for setting in settings:
            command += setting
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the stand-in portal did not start")

    def set(self, group, key, value):
        """Changes a setting, which the portal signals."""
        self.process.stdin.write(f"{group} {key} {value}\n")
        self.process.stdin.flush()

    def forge(self, group, key, value):
        """Has another client of the bus signal a change the portal did not make."""
        self.process.stdin.write(f"forge {group} {key} {value}\n")
        self.process.stdin.flush()

    def answer(self):
        """Answers the calls held until now."""
        self.process.stdin.write("answer\n")
        self.process.stdin.flush()

    def answered(self, timeout):
        """Whether a call is answered within timeout seconds."""
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        return bool(ready) and self.process.stdout.readline().strip() == "answered"

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
