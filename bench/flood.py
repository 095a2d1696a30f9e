"""What a flood of the portal's changes costs the program and the desktop, and
what a huge answer leaves in its memory. On a desktop of its own (an X server,
openbox, a session bus with the stand-in portal), the program runs while the
portal signals RATE changes a second for SECONDS, the colour scheme dark and
light and motion on and off by turns: how often the window's title is written
in each second, the CPU of the program, the window manager and the X server,
and whether the last value wins. Then the resident memory of the program
after an answer of GROUPS groups of settings, against an answer of its own.
    flood.py PROGRAM PICTURES_FOLDER [RATE SECONDS GROUPS]"""

import collections
import os
import sys
import time

import desktop as dt
import portal
from Xlib import X
from Xlib import display as xdisplay



def cpu_seconds(pid):
    """The CPU time of every thread of a process so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

program, pictures = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
rate, seconds, groups = (int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])) \
    if len(sys.argv) > 5 else (10000, 20.0, 20000)
APPEARANCE, REDUCED, SCHEME = portal.APPEARANCE, "reduced-motion", "color-scheme"
CHANGES = [(APPEARANCE, REDUCED, "uint32 1"), (APPEARANCE, SCHEME, "uint32 1"),
           (APPEARANCE, REDUCED, "uint32 0"), (APPEARANCE, SCHEME, "uint32 2")]
SETTLE_SECONDS = 3.0
# The targets: the title written at most this often in any second, the program
# under half a core, the window manager and the X server under a tenth of one,
# and a huge answer leaving at most this much more memory behind.
WRITES_TARGET = 30
PROGRAM_CPU_TARGET = 50
DESKTOP_CPU_TARGET = 10
MEMORY_TARGET_KIB = 2048
# How long the last value may take to show after the flood.
LAST_WINS_SECONDS = 5.0


def title_writes_per_second(window, until, display_name):
    """The title writes of the window in each whole second until a time."""
    display = xdisplay.Display(display_name)
    try:
        names = {display.intern_atom(name) for name in ("WM_NAME", "_NET_WM_NAME")}
        display.create_resource_object("window", window).change_attributes(
            event_mask=X.PropertyChangeMask)
        display.sync()
        start, counts = time.monotonic(), collections.Counter()
        while (now := time.monotonic()) < until:
            while display.pending_events():
                event = display.next_event()
                if event.type == X.PropertyNotify and event.atom in names:
                    counts[int(now - start)] += 1
            time.sleep(0.005)
        return [counts[second] for second in range(int(until - start))]
    finally:
        display.close()


def desktop(stand_in_options):
    session = dt.Session("typewriter-flood-")
    session.start_bus()
    xvfb, display = dt.start_xvfb()
    session.processes.append(xvfb)
    openbox = dt.start_window_manager(display)
    session.processes.append(openbox)
    stand_in = portal.StandInPortal([(APPEARANCE, REDUCED, "uint32 0")], **stand_in_options)
    return session, stand_in, display, xvfb.pid, openbox.pid


def measure_flood():
    session, stand_in, display, xvfb, openbox = desktop({})
    try:
        with dt.environment({"DISPLAY": display, "XDG_RUNTIME_DIR": session.runtime}):
            running = dt.Program(program, pictures)
        try:
            stand_in.answered(20)
            time.sleep(SETTLE_SECONDS)
            pids = (running.process.pid, openbox, xvfb)
            before = [cpu_seconds(pid) for pid in pids]
            start = time.monotonic()
            stand_in.flood(rate, seconds, CHANGES)
            writes = title_writes_per_second(running.main, start + seconds, display)
            elapsed = time.monotonic() - start
            cpu = [100 * (cpu_seconds(pid) - b) / elapsed for pid, b in zip(pids, before)]
            sent = stand_in.line(60)
            # Last, motion off: the title shows the caption whole and stays.
            stand_in.set(APPEARANCE, REDUCED, "uint32 1")
            shown = dt.wait_for(lambda: dt.title(running.main, display) == dt.CAPTION,
                                 LAST_WINS_SECONDS)
            return {"signals sent": (sent, None),
                    "title writes, most in a second": (max(writes), f"at most {WRITES_TARGET}"),
                    "title writes, all": (sum(writes), None),
                    "program CPU %": (round(cpu[0], 1), f"under {PROGRAM_CPU_TARGET}"),
                    "openbox CPU %": (round(cpu[1], 1), f"under {DESKTOP_CPU_TARGET}"),
                    "X server CPU %": (round(cpu[2], 1), f"under {DESKTOP_CPU_TARGET}"),
                    "last value shown within 5 s": (bool(shown), "True")}
        finally:
            running.stop()
    finally:
        stand_in.close()
        session.close()


def measure_memory(extra_groups):
    session, stand_in, display, _, _ = desktop({"groups": extra_groups})
    try:
        with dt.environment({"DISPLAY": display, "XDG_RUNTIME_DIR": session.runtime}):
            running = dt.Program(program, pictures)
        try:
            stand_in.answered(60)
            time.sleep(SETTLE_SECONDS)
            return dt.resident_kib(running.process.pid)
        finally:
            running.stop()
    finally:
        stand_in.close()
        session.close()


def main():
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    print(f"flood of {rate} changes a second for {seconds:g} s, load {os.getloadavg()[0]:.1f}:")
    for name, (value, target) in measure_flood().items():
        print(f"  {name}: {value}" + (f" (target: {target})" if target else ""))
    plain, huge = measure_memory(0), measure_memory(groups)
    print(f"resident memory after an answer of its own: {plain} KiB; with {groups} groups "
          f"more: {huge} KiB, {huge - plain} KiB more (target: at most {MEMORY_TARGET_KIB})")


if __name__ == "__main__":
    main()
