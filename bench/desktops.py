"""The typing's cost to the whole desktop under GNOME Shell and KWin, each on
Wayland (the program natively there) and on X11, against the bare program
(bench/baseline.cpp), which types the same texts on the same timers in the same
widgets. In one session of each desktop the two run by turns, DESKTOP_ROUNDS
rounds (3), each measured over DESKTOP_SECONDS (12) once it has settled, About
closed: what the desktop pays is the CPU of the program, of the compositor and,
on X11, of the X server. Then what each asks of the compositor, in a run of
its own: on Wayland the commits a second, the frames asked for and the pixels
damaged, read from the protocol log (WAYLAND_DEBUG); on X11 the damage the X
server reports for the window and for its frame. Under GNOME Shell also the
program held still by the user's setting. Prints a table a desktop, each ratio
beside its target; run with the desktop helpers on PYTHONPATH and
TYPEWRITER_BINARY and TYPEWRITER_BASELINE set, as scripts/bench does."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import display as xdisplay
from Xlib.ext import damage

import desktop as dt
import programs
import sessions

PROGRAMS = {"typewriter": os.environ["TYPEWRITER_BINARY"],
            "baseline": os.environ["TYPEWRITER_BASELINE"]}
ROUNDS = int(os.environ.get("DESKTOP_ROUNDS", "3"))
SECONDS = float(os.environ.get("DESKTOP_SECONDS", "12"))
# How long a program runs before it is measured: its start-up, and the
# compositor's work to map its window, are not the typing's cost.
SETTLE_SECONDS = 3.0
PROTOCOL_SECONDS = 6.0
TARGET = 0.70
TICKS = os.sysconf("SC_CLK_TCK")
KINDS = ("GnomeWayland", "GnomeX11", "KWinWayland", "KWinX11")
# A request of the protocol log: "[ 786672.694]  -> wl_surface@23.commit()".
REQUEST = re.compile(r"-> (\w+)@(\d+)\.(\w+)\(([^)]*)\)")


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


class Running:
    """One of the programs, started in a folder of its own on the session's
    desktop, its window on show; ended on leaving."""

    def __init__(self, session, binary, environment=None, errors=subprocess.DEVNULL):
        self.session = session
        self.folder = tempfile.mkdtemp(prefix="typewriter-bench-")
        self.process = programs.Popen([binary], cwd=self.folder, env=environment,
                                      stdout=subprocess.DEVNULL, stderr=errors)

    def __enter__(self):
        self.windows = dt.wait_for(lambda: self.session.toplevels(self.process.pid), 60, 0.1)
        if not self.windows:
            self.__exit__()
            raise RuntimeError(f"{self.process.args[0]} did not show on {self.session.name}")
        time.sleep(SETTLE_SECONDS)
        return self

    def __exit__(self, *_):
        dt.stop(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


def shares(session, binary, environment=None, server="Xvfb"):
    """The share of a core that the program, the compositor and the X server
    that serves the window (Xvfb on X11, Xwayland for an X client on Wayland)
    use over SECONDS."""
    with Running(session, binary, environment) as running:
        pids = [running.process.pid, session.compositor.pid] + (
            named(server) if server and (server == "Xwayland" or not session.wayland) else [])
        before, start = [cpu_seconds(pid) for pid in pids], time.monotonic()
        time.sleep(SECONDS)
        after, elapsed = [cpu_seconds(pid) for pid in pids], time.monotonic() - start
    used = [100 * (b - a) / elapsed for a, b in zip(before, after)]
    return {"program": used[0], "compositor": used[1], "X server": sum(used[2:]),
            "whole": sum(used)}


def wayland_requests(session, binary):
    """What the program asks of the compositor a second over PROTOCOL_SECONDS:
    commits, frame callbacks, title changes, and pixels damaged (the sum of the
    rectangles, as the compositor is told them)."""
    log = tempfile.NamedTemporaryFile(mode="w+", prefix="typewriter-protocol-", suffix=".log")
    with log, Running(session, binary, dict(os.environ, WAYLAND_DEBUG="1"), log) as _:
        log.flush()
        start = os.path.getsize(log.name)
        time.sleep(PROTOCOL_SECONDS)
        log.flush()
        end = os.path.getsize(log.name)
        with open(log.name, errors="replace") as file:
            file.seek(start)
            text = file.read(end - start)
    figures = {"commits": 0, "frames": 0, "titles": 0, "damaged px": 0}
    for interface, _, request, arguments in REQUEST.findall(text):
        if interface == "wl_surface" and request == "commit":
            figures["commits"] += 1
        elif interface == "wl_surface" and request == "frame":
            figures["frames"] += 1
        elif interface == "wl_surface" and request in ("damage", "damage_buffer"):
            _, _, width, height = (int(value) for value in arguments.split(","))
            figures["damaged px"] += width * height
        elif request == "set_title":
            figures["titles"] += 1
    return {name: count / PROTOCOL_SECONDS for name, count in figures.items()}


def x11_damage(session, binary):
    """The damage the X server reports a second over PROTOCOL_SECONDS, for the
    program's window and for the frame the window manager put around it: how
    many rectangles, and their pixels."""
    x = xdisplay.Display(os.environ["DISPLAY"])
    try:
        first_event = x.query_extension("DAMAGE").first_event
        x.damage_query_version()
        with Running(session, binary) as running:
            client = x.create_resource_object("window", running.windows[0]["id"])
            frame = client
            while True:
                tree = frame.query_tree()
                if tree.parent == tree.root:
                    break
                frame = tree.parent
            watched = {"window": client, "frame": frame}
            damages = {}
            for name, window in watched.items():
                damages[window.damage_create(damage.DamageReportRawRectangles)] = name
            x.sync()
            figures = {f"{name} {what}": 0 for name in watched for what in ("rectangles", "px")}
            end = time.monotonic() + PROTOCOL_SECONDS
            while time.monotonic() < end:
                if not x.pending_events():
                    time.sleep(0.005)
                    continue
                event = x.next_event()
                if event.type == first_event and event.damage in damages:
                    name = damages[event.damage]
                    figures[f"{name} rectangles"] += 1
                    figures[f"{name} px"] += event.area.width * event.area.height
    finally:
        x.close()
    return {name: count / PROTOCOL_SECONDS for name, count in figures.items()}


def print_desktop(kind, rounds, asked, still, xwayland):
    """One desktop's table: the medians of the rounds, each program's parts and
    whole, and the ratio of the wholes beside the target."""
    print(f"== {kind}: share of one core, medians of {len(rounds)} rounds of {SECONDS:g} s",
          flush=True)
    print(f"   {'':12}" + "".join(f"{part:>12}" for part in ("program", "compositor", "X server",
                                                          "whole")))
    for name in PROGRAMS:
        print(f"   {name:12}" + "".join(
            f"{statistics.median(r[name][part] for r in rounds):11.2f}%"
            for part in ("program", "compositor", "X server", "whole")))
    ratios = [r["typewriter"]["whole"] / r["baseline"]["whole"] for r in rounds]
    own = [r["typewriter"]["program"] / r["baseline"]["program"] for r in rounds]
    print(f"   whole desktop, typewriter / baseline: {statistics.median(ratios):.2f} "
          f"(rounds {', '.join(f'{ratio:.2f}' for ratio in ratios)}), target {TARGET:.2f}"
          f"  {'met' if max(ratios) <= TARGET else 'not met'}")
    print(f"   the program's own, typewriter / baseline: {statistics.median(own):.2f} "
          f"(rounds {', '.join(f'{ratio:.2f}' for ratio in own)})")
    if still is not None:
        print(f"   typewriter held still by the user's setting: program {still['program']:.2f} %, "
              f"whole {still['whole']:.2f} %")
    if xwayland is not None:
        print(f"   typewriter through Xwayland: program {xwayland['program']:.2f} %, "
              f"whole {xwayland['whole']:.2f} %")
    names = list(next(iter(asked.values())))
    print(f"   asked of the compositor, a second ({PROTOCOL_SECONDS:g} s run each):")
    print(f"   {'':12}" + "".join(f"{name:>18}" for name in names))
    for program, figures in asked.items():
        print(f"   {program:12}" + "".join(f"{figures[name]:18.1f}" for name in names), flush=True)


def measure(kind):
    session = sessions.KINDS[kind]()
    try:
        rounds = []
        for n in range(ROUNDS):
            # By turns, each program first in every other round, so that a
            # change in the machine's load weighs on both alike.
            order = list(PROGRAMS) if n % 2 == 0 else list(reversed(PROGRAMS))
            rounds.append({name: shares(session, PROGRAMS[name]) for name in order})
        requests = wayland_requests if session.wayland else x11_damage
        asked = {name: requests(session, binary) for name, binary in PROGRAMS.items()}
        xwayland = None
        if kind == "GnomeWayland":
            # Xwayland, as the shell started it, with its authority file.
            display = session.eval("imports.gi.GLib.getenv('DISPLAY')")
            authority = session.eval("imports.gi.GLib.getenv('XAUTHORITY')")
            if display:
                xwayland = shares(session, PROGRAMS["typewriter"], dict(
                    os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display,
                    **({"XAUTHORITY": authority} if authority else {})), "Xwayland")
        still = None
        if isinstance(session, sessions.GnomeShell):
            session.set_setting("org.gnome.desktop.interface", "enable-animations", "false")
            still = shares(session, PROGRAMS["typewriter"])
        print_desktop(kind, rounds, asked, still, xwayland)
    finally:
        session.close()


def main():
    for kind in sys.argv[1:] or KINDS:
        measure(kind)


if __name__ == "__main__":
    main()
