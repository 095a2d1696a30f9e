"""Start-up time, resident memory and running cost of the real program against
the baseline program, on a bare X server.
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


def cpu_seconds(pid):
    with open(f"/proc/{pid}/schedstat") as stat:
        return int(stat.read().split()[0]) / 1e9


def cost(pid, seconds=10.0):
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


def main():
    xvfb, os.environ["DISPLAY"] = dt.start_xvfb()
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    try:
        ours, base = measure("typewriter"), measure("baseline")
    finally:
        xvfb.terminate()
    print(f"{'figure':<34}{'typewriter':>12}{'baseline':>12}{'ratio':>8}   target")
    for key, label in (("start ms", "start to first window, ms"), ("RSS KiB", "resident after 5 s, KiB"),
                       ("CPU %", "CPU, % of a core, About closed")):
        print(f"{label:<34}{ours[key]:>12.2f}{base[key]:>12.2f}{ours[key] / base[key]:>8.2f}   <= 1.10")
    extra = ours["CPU % About"] - ours["CPU %"]
    print(f"{'CPU with About open, % of a core':<34}{ours['CPU % About']:>12.2f}{'':>12}{'':>8}"
          f"   +{extra:.2f} over closed (<= +0.50)")


main()
