"""Start-up time, resident memory and running cost of the real program against
the baseline program, side by side: each round starts both, each on a bare X
server of its own, and measures them over the same seconds, so that the load
of a shared machine weighs on both alike. The figures are medians over the
rounds; the CPU time is that of all of a program's threads. Last, the
program's running cost while a screen reader listens, against its cost with
the accessibility bus but no listener.
    process.py BUILD_FOLDER PICTURES_FOLDER [ROUNDS]"""

import contextlib
import os
import signal
import statistics
import subprocess
import sys
import time

import desktop as dt
import portal
import programs

build, pictures = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
binaries = {"typewriter": os.path.join(build, "typewriter"),
            "baseline": os.path.join(build, "bench", "bench_baseline")}
startup = os.path.join(build, "bench", "bench_startup")
screen_reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_reader.py")
SETTLE_SECONDS = 5.0
# How long the cost is measured for, and how long a screen reader takes to
# register its listeners with the program before that.
COST_SECONDS = 10.0
LISTENER_SETTLES = 2.0
CPU_TARGET = 0.70
REDUCED_TARGET = 0.25


def usage(pid):
    """CPU seconds and times run of every thread of the process; schedstat
    counts nanoseconds, and each time a thread is woken to run."""
    seconds, runs = 0, 0
    folder = f"/proc/{pid}/task"

    def read(task):
        with open(os.path.join(folder, task, "schedstat")) as stat:
            return stat.read().split()

    # A thread may end between the listing and the reading: it has no more to count.
    for task in os.listdir(folder):
        fields = dt.unless_gone(lambda: read(task))
        if fields:
            seconds, runs = seconds + int(fields[0]) / 1e9, runs + int(fields[2])
    return seconds, runs


def rates(pids, seconds=COST_SECONDS):
    """CPU seconds and wake-ups a second of each process over the same stretch
    of running."""
    before, start = [usage(pid) for pid in pids], time.monotonic()
    time.sleep(seconds)
    after, elapsed = [usage(pid) for pid in pids], time.monotonic() - start
    return [((a[0] - b[0]) / elapsed, (a[1] - b[1]) / elapsed) for a, b in zip(after, before)]


def costs(pids, seconds=COST_SECONDS):
    """CPU seconds a second of each process over the same stretch of running."""
    return [cpu for cpu, _ in rates(pids, seconds)]


def open_about(display):
    # No window manager: the main window sits at 216,142 with its menu bar on top.
    env = dict(os.environ, DISPLAY=display)
    for x, y in ((236, 152), (256, 174)):
        programs.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env, check=True)
        time.sleep(0.5)
    found = programs.run(["xdotool", "search", "--onlyvisible", "--name", "^About$"],
                         env=env, capture_output=True, text=True).stdout.split()
    return bool(found)


def start(name, display, environment=None):
    out = programs.run([startup, binaries[name], pictures], capture_output=True, text=True,
                       check=True, env=dict(environment or os.environ, DISPLAY=display)).stdout.split()
    return int(out[0]), float(out[1])


def one_round(displays, order):
    figures = {}
    pids = {}
    try:
        for name in order:
            pids[name], figures[("start ms", name)] = start(name, displays[name])
        time.sleep(SETTLE_SECONDS)
        for name in order:
            figures[("RSS KiB", name)] = dt.resident_kib(pids[name])
        for name, (cpu, wakes) in zip(order, rates([pids[name] for name in order])):
            figures[("CPU %", name)], figures[("wakes/s", name)] = 100 * cpu, wakes
        if not open_about(displays["typewriter"]):
            raise RuntimeError("the About window did not open")
        time.sleep(1)
        figures[("CPU % About", "typewriter")] = 100 * costs([pids["typewriter"]])[0]
    finally:
        for pid in pids.values():
            dt.stop(pid)
    return figures


# The desktops of measure_desktops: which program runs on each, and whether its
# portal asks for reduced motion.
DESKTOPS = {"typewriter": ("typewriter", "uint32 0"), "baseline": ("baseline", "uint32 0"),
            "reduced": ("typewriter", "uint32 1")}


def measure_desktops():
    """Each program on a desktop of its own: an X server, openbox, and a session
    bus whose stand-in portal gives the standard reduced-motion key. The start-up,
    the program's CPU, and the CPU of the program, the X server and the window
    manager together, over the same stretch of running."""
    figures = {}
    environments, servers, sessions, portals = {}, {}, [], []
    try:
        for name, (_, reduce) in DESKTOPS.items():
            session = dt.Session("typewriter-bench-")
            sessions.append(session)
            session.start_bus()
            portals.append(portal.StandInPortal([(portal.APPEARANCE, "reduced-motion", reduce)]))
            xvfb, display = dt.start_xvfb()
            session.processes.append(xvfb)
            openbox = dt.start_window_manager(display)
            session.processes.append(openbox)
            servers[name] = (xvfb.pid, openbox.pid)
            environments[name] = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=session.runtime)
        for n in range(rounds):
            names = list(DESKTOPS) if n % 2 == 0 else list(reversed(DESKTOPS))
            pids = {}
            try:
                for name in names:
                    pids[name], ms = start(DESKTOPS[name][0], environments[name]["DISPLAY"],
                                           environments[name])
                    figures.setdefault(("start ms", name), []).append(ms)
                time.sleep(SETTLE_SECONDS)
                watched = [pid for name in names for pid in (pids[name], *servers[name])]
                cpu = iter(costs(watched))
                for name in names:
                    program, server, manager = next(cpu), next(cpu), next(cpu)
                    figures.setdefault(("CPU %", name), []).append(100 * program)
                    figures.setdefault(("desktop CPU %", name), []).append(
                        100 * (program + server + manager))
            finally:
                for pid in pids.values():
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(pid, signal.SIGTERM)
                time.sleep(0.5)
    finally:
        for stand_in in portals:
            stand_in.close()
        # Each session ends what came to run after it began: the last one first.
        for session in reversed(sessions):
            session.close()
    return figures


def measure_listened():
    """The program's cost on the accessibility bus, without a client and with a
    screen reader that reads the text and caret back on every event, and how many
    events a second the reader heard."""
    figures = {"CPU % quiet": [], "CPU % listened": [], "events/s": []}
    session = dt.Session("typewriter-bench-")
    os.environ.update({"XDG_RUNTIME_DIR": session.runtime, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    session.start_bus()
    try:
        for _ in range(rounds):
            out = programs.run([startup, binaries["typewriter"], pictures], capture_output=True,
                               text=True, check=True).stdout.split()
            pid = int(out[0])
            try:
                time.sleep(SETTLE_SECONDS)
                figures["CPU % quiet"].append(100 * costs([pid])[0])
                reader = programs.Popen(
                    [sys.executable, screen_reader, str(pid),
                     str(LISTENER_SETTLES + COST_SECONDS)], stdout=subprocess.PIPE, text=True)
                time.sleep(LISTENER_SETTLES)
                figures["CPU % listened"].append(100 * costs([pid])[0])
                heard = reader.communicate(timeout=60)[0].strip()
                figures["events/s"].append(int(heard) / (LISTENER_SETTLES + COST_SECONDS))
            finally:
                dt.stop(pid)
    finally:
        session.close()
        os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    return {key: statistics.median(values) for key, values in figures.items()}


def main():
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    servers, displays = [], {}
    load = os.getloadavg()[0]
    try:
        for name in binaries:
            server, displays[name] = dt.start_xvfb()
            servers.append(server)
        results = []
        for n in range(rounds):
            # Which of the two starts first changes from round to round.
            order = ["typewriter", "baseline"] if n % 2 == 0 else ["baseline", "typewriter"]
            results.append(one_round(displays, order))
        bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        desktops = measure_desktops()
        if bus is None:
            os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        else:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus
        os.environ["DISPLAY"] = displays["typewriter"]
        listened = measure_listened()
    finally:
        for server in servers:
            dt.stop(server)
    load = max(load, os.getloadavg()[0])

    def median(key, name):
        return statistics.median(result[(key, name)] for result in results)

    ratios = [result[("CPU %", "typewriter")] / result[("CPU %", "baseline")] for result in results]
    print(f"{rounds} rounds side by side; load average up to {load:.1f} on {os.cpu_count()} cores")
    print("CPU % of a core, About closed, round by round (typewriter / baseline): "
          + ", ".join(f"{result[('CPU %', 'typewriter')]:.2f}/{result[('CPU %', 'baseline')]:.2f}"
                      for result in results))
    print(f"{'figure (medians)':<34}{'typewriter':>12}{'baseline':>12}{'ratio':>8}   target")
    for key, label, target in (("start ms", "start to first window, ms", 1.10),
                               ("RSS KiB", "resident after 5 s, KiB", 1.10),
                               ("CPU %", "CPU, % of a core, About closed", CPU_TARGET)):
        ours, base = median(key, "typewriter"), median(key, "baseline")
        print(f"{label:<34}{ours:>12.2f}{base:>12.2f}{ours / base:>8.2f}   <= {target:.2f}")
    print(f"{'  median of the rounds ratios':<34}{'':>24}{statistics.median(ratios):>8.2f}"
          f"   <= {CPU_TARGET:.2f}")
    ours, base = median("wakes/s", "typewriter"), median("wakes/s", "baseline")
    print(f"{'  times its threads ran, a second':<34}{ours:>12.1f}{base:>12.1f}{ours / base:>8.2f}"
          "   (what the CPU figure follows)")
    closed, shown = median("CPU %", "typewriter"), median("CPU % About", "typewriter")
    print(f"{'CPU with About open, % of a core':<34}{shown:>12.2f}{'':>12}{'':>8}"
          f"   +{shown - closed:.2f} over closed (<= +0.50)")
    print("On desktops of their own, each with openbox and a portal:")
    print(f"{'figure (medians)':<34}{'typewriter':>12}{'baseline':>12}{'ratio':>8}   target")
    for key, label, target in (
            ("start ms", "start to first window, ms", 1.10),
            ("desktop CPU %", "CPU of program, X and openbox, %", CPU_TARGET)):
        ours, base = (statistics.median(desktops[(key, name)]) for name in ("typewriter", "baseline"))
        print(f"{label:<34}{ours:>12.2f}{base:>12.2f}{ours / base:>8.2f}   <= {target:.2f}")
    print(f"{'figure (medians)':<34}{'reduced':>12}{'typing':>12}{'ratio':>8}   target")
    reduced, typing = (statistics.median(desktops[("CPU %", name)]) for name in ("reduced", "typewriter"))
    print(f"{'CPU, reduced motion, About closed':<34}{reduced:>12.2f}{typing:>12.2f}"
          f"{reduced / typing:>8.2f}   <= {REDUCED_TARGET:.2f}")
    print(f"{'figure':<34}{'listened':>12}{'quiet':>12}{'ratio':>8}   target")
    ratio = listened["CPU % listened"] / listened["CPU % quiet"]
    print(f"{'CPU with a screen reader, %':<34}{listened['CPU % listened']:>12.2f}"
          f"{listened['CPU % quiet']:>12.2f}{ratio:>8.2f}   <= 1.50")
    print(f"{'events it heard a second':<34}{listened['events/s']:>12.2f}{'':>12}{'':>8}   <= 1")


main()
