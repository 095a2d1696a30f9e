"""Start-up time, resident memory and running cost of the real program against
the baseline program, on a bare X server; and the program's running cost while
a screen reader listens, against its cost with the accessibility bus but no
listener.
    process.py BUILD_FOLDER PICTURES_FOLDER [RUNS]"""

import os
import statistics
import subprocess
import sys
import time

import desktop as dt

build, pictures = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
programs = {"typewriter": os.path.join(build, "typewriter"),
            "baseline": os.path.join(build, "bench", "bench_baseline")}
startup = os.path.join(build, "bench", "bench_startup")
screen_reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_reader.py")
# How long the cost is measured for, and how long a screen reader takes to
# register its listeners with the program before that.
COST_SECONDS = 10.0
LISTENER_SETTLES = 2.0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/schedstat") as stat:
        return int(stat.read().split()[0]) / 1e9


def cost(pid, seconds=COST_SECONDS):
    """CPU seconds a second over a stretch of running."""
    before, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / (time.monotonic() - start)


def open_about():
    # No window manager: the main window sits at 216,142 with its menu bar on top.
    subprocess.run(["xdotool", "mousemove", "236", "152", "click", "1"], check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "mousemove", "256", "174", "click", "1"], check=True)
    time.sleep(0.5)
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^About$"],
                           capture_output=True, text=True).stdout.split()
    return bool(found)


def measure(name):
    figures = {"start ms": [], "RSS KiB": [], "CPU %": [], "CPU % About": []}
    for _ in range(runs):
        out = subprocess.run([startup, programs[name], pictures], capture_output=True,
                             text=True, check=True).stdout.split()
        pid, ms = int(out[0]), float(out[1])
        started = time.monotonic()
        try:
            figures["start ms"].append(ms)
            time.sleep(max(0.0, 5.0 - (time.monotonic() - started)))
            figures["RSS KiB"].append(dt.resident_kib(pid))
            figures["CPU %"].append(100 * cost(pid))
            if name == "typewriter":
                if not open_about():
                    raise RuntimeError("the About window did not open")
                time.sleep(1)
                figures["CPU % About"].append(100 * cost(pid))
        finally:
            subprocess.run(["kill", str(pid)])
            time.sleep(0.5)
    return {key: statistics.median(values) for key, values in figures.items() if values}


def measure_listened():
    """The program's cost on the accessibility bus, without a client and with a
    screen reader that reads the text and caret back on every event, and how many
    events a second the reader heard."""
    figures = {"CPU % quiet": [], "CPU % listened": [], "events/s": []}
    session = dt.Session("typewriter-bench-")
    os.environ.update({"XDG_RUNTIME_DIR": session.runtime, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    session.start_bus()
    try:
        for _ in range(runs):
            out = subprocess.run([startup, programs["typewriter"], pictures], capture_output=True,
                                 text=True, check=True).stdout.split()
            pid = int(out[0])
            try:
                time.sleep(5)
                figures["CPU % quiet"].append(100 * cost(pid))
                reader = subprocess.Popen(
                    ["/usr/bin/python3", screen_reader, str(pid),
                     str(LISTENER_SETTLES + COST_SECONDS)], stdout=subprocess.PIPE, text=True)
                time.sleep(LISTENER_SETTLES)
                figures["CPU % listened"].append(100 * cost(pid))
                heard = reader.communicate(timeout=60)[0].strip()
                figures["events/s"].append(int(heard) / (LISTENER_SETTLES + COST_SECONDS))
            finally:
                subprocess.run(["kill", str(pid)])
                time.sleep(0.5)
    finally:
        session.close()
        os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    return {key: statistics.median(values) for key, values in figures.items()}


def main():
    xvfb, os.environ["DISPLAY"] = dt.start_xvfb()
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    try:
        ours, base = measure("typewriter"), measure("baseline")
        listened = measure_listened()
    finally:
        xvfb.terminate()
    print(f"{'figure':<34}{'typewriter':>12}{'baseline':>12}{'ratio':>8}   target")
    for key, label in (("start ms", "start to first window, ms"), ("RSS KiB", "resident after 5 s, KiB"),
                       ("CPU %", "CPU, % of a core, About closed")):
        print(f"{label:<34}{ours[key]:>12.2f}{base[key]:>12.2f}{ours[key] / base[key]:>8.2f}   <= 1.10")
    extra = ours["CPU % About"] - ours["CPU %"]
    print(f"{'CPU with About open, % of a core':<34}{ours['CPU % About']:>12.2f}{'':>12}{'':>8}"
          f"   +{extra:.2f} over closed (<= +0.50)")
    print(f"{'figure':<34}{'listened':>12}{'quiet':>12}{'ratio':>8}   target")
    ratio = listened["CPU % listened"] / listened["CPU % quiet"]
    print(f"{'CPU with a screen reader, %':<34}{listened['CPU % listened']:>12.2f}"
          f"{listened['CPU % quiet']:>12.2f}{ratio:>8.2f}   <= 1.50")
    print(f"{'events it heard a second':<34}{listened['events/s']:>12.2f}{'':>12}{'':>8}   <= 1")


main()
