"""What the program costs under GNOME Shell and KWin, on Wayland and on X11:
the CPU the program and the compositor (with Xvfb or Xwayland beside it) use
over 20 s while the program types, and, where the desktop tells it to reduce
motion, while it holds still. Under GNOME Shell on Wayland also the program
through Xwayland. Prints one line a case; run with the desktop helpers on
PYTHONPATH and TYPEWRITER_BINARY set, as scripts/bench does."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import desktop as dt
import programs
import sessions

BINARY = os.environ["TYPEWRITER_BINARY"]
SECONDS = float(os.environ.get("DESKTOP_SECONDS", "20"))
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """The CPU time a process has used, its own and its threads'."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def named(name):
    """The pids of the processes below this one whose command is name."""
    found = []
    for pid in dt.descendants():
        try:
            with open(f"/proc/{pid}/comm") as comm:
                if comm.read().strip() == name:
                    found.append(pid)
        except OSError:
            pass
    return found


def measure(session, label, environment=None, still=False):
    folder = tempfile.mkdtemp(prefix="typewriter-bench-")
    program = programs.Popen([BINARY], cwd=folder, env=environment,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not dt.wait_for(lambda: session.toplevels(program.pid), 60, 0.1):
            raise RuntimeError(f"{label}: the program did not show")
        time.sleep(3)
        servers = [session.compositor.pid] + named("Xwayland") + named("Xvfb")
        before = [cpu_seconds(pid) for pid in [program.pid] + servers]
        start = time.monotonic()
        time.sleep(SECONDS)
        after = [cpu_seconds(pid) for pid in [program.pid] + servers]
        elapsed = time.monotonic() - start
        shares = [100 * (b - a) / elapsed for a, b in zip(before, after)]
        print(f"{label:34} {'still' if still else 'typing':6}  program {shares[0]:5.1f} %"
              f"  compositor and X server {sum(shares[1:]):5.1f} % of a core", flush=True)
    finally:
        dt.stop(program)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    kinds = sys.argv[1:] or ["GnomeWayland", "GnomeX11", "KWinWayland", "KWinX11"]
    for kind in kinds:
        session = sessions.KINDS[kind]()
        try:
            measure(session, kind)
            if kind == "GnomeWayland":
                # Xwayland, as the shell started it, with its authority file.
                display = session.eval("imports.gi.GLib.getenv('DISPLAY')")
                authority = session.eval("imports.gi.GLib.getenv('XAUTHORITY')")
                if display:
                    try:
                        measure(session, "GnomeWayland, program on Xwayland",
                                dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display,
                                     **({"XAUTHORITY": authority} if authority else {})))
                    except RuntimeError as error:
                        print(error, flush=True)
            if isinstance(session, sessions.GnomeShell):
                session.set_setting("org.gnome.desktop.interface", "enable-animations", "false")
                measure(session, kind, still=True)
        finally:
            session.close()


if __name__ == "__main__":
    main()
