"""The real program under Xvfb and openbox for a long run with the About window
open while the picture files change every two seconds through every kind of
fault; error boxes are pressed away through the accessibility tree a second
after they open. Resident memory and open descriptors are sampled every second,
and the main window's title and memo ticks are timed by the X server: each
change of its _NET_WM_NAME, and each drawing into the window, which only the
memo's typing redraws while it runs, the About window moved out of its way.
    soak_program.py PROGRAM PICTURES_FOLDER SECONDS"""

import os
import shutil
import sys
import tempfile
import threading
import time

import Xlib.error
from Xlib import X, display as xdisplay
from Xlib.ext import damage

import desktop as dt

program_path, pictures, seconds = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
session = dt.Desktop()
import accessible as at  # noqa: E402

folder = tempfile.mkdtemp(prefix="typewriter-soak-")
good = {}
for name in ("pic1.bmp", "pic2.bmp"):
    with open(os.path.join(pictures, name), "rb") as file:
        good[name] = file.read()


def put(kind, name):
    path = os.path.join(folder, name)
    if kind == "good":
        dt.clear(path)
        with open(path, "wb") as file:
            file.write(good[name])
    else:
        dt.make_fault(kind, path, good[name])


def sample(pid):
    """Resident KiB, and descriptors other than a picture file being read just then."""
    rss = dt.resident_kib(pid)
    descriptors = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        # A picture file's descriptor may close while it is looked at.
        target = dt.unless_gone(lambda: os.readlink(f"/proc/{pid}/fd/{fd}"), folder)
        descriptors += not target.startswith(folder)
    return rss, descriptors


class TickWatcher(threading.Thread):
    """Times the title's and the memo's ticks on a connection of its own, in the
    X server's milliseconds, which run on the monotonic clock."""

    def __init__(self, window):
        super().__init__(daemon=True)
        self.x = xdisplay.Display(os.environ["DISPLAY"])
        self.window = self.x.create_resource_object("window", window)
        self.window.change_attributes(event_mask=X.PropertyChangeMask)
        self.x.damage_query_version()
        self.window.damage_create(damage.DamageReportRawRectangles)
        self.title = self.x.intern_atom("_NET_WM_NAME")
        self.x.flush()
        self.times = {"caption": [], "memo": []}
        self.start()

    def run(self):
        damaged = self.x.extension_event.DamageNotify
        while True:
            try:
                event = self.x.next_event()
            except Xlib.error.ConnectionClosedError:
                return  # the desktop has ended
            if event.type == X.PropertyNotify and event.atom == self.title:
                line = self.times["caption"]
                stamp = event.time
            elif event.type == damaged:
                line = self.times["memo"]
                stamp = event.timestamp
            else:
                continue
            # One drawing reports each of its rectangles at the same time.
            if not line or line[-1] != stamp:
                line.append(stamp)


def server_ms():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def longest_gap(times, interval, changes, kind=None):
    """The longest gap between two ticks past the interval, among the gaps during
    which the files were of the kind at some time (any kind for None: from the
    first change on, past the About window's opening)."""
    longest = 0
    for before, after in zip(times, times[1:]):
        during = kind is None and changes and before >= changes[0][0]
        for n, (at, what) in enumerate(changes):
            until = changes[n + 1][0] if n + 1 < len(changes) else after
            during = during or (what == kind and at < after and until > before)
        if during:
            longest = max(longest, after - before - interval)
    return longest


kinds = ["good", *dt.faults(), "good"]
for name in good:
    put("good", name)
program = dt.Program(program_path, folder)
try:
    app = dt.wait_for(lambda: at.application(program.process.pid))
    watcher = TickWatcher(program.main)
    at.press(at.find(app, "menu item", "Creator")[0])
    about = dt.wait_for(lambda: program.window_with(lambda t: t == "About"))
    assert about, "About opens"
    # Out of the main window's way: what another window covers is not drawn.
    dt.run("xdotool", "windowmove", str(about), "560", "480")
    samples, boxes, step, changes = [], 0, 0, []
    start = time.monotonic()
    next_change = start
    seen_box = None
    while time.monotonic() - start < seconds:
        now = time.monotonic()
        if now >= next_change:
            kind = kinds[step % len(kinds)]
            step += 1
            for name in good:
                put(kind, name)
            changes.append((server_ms(), kind))
            next_change += 2
        if at.error_boxes(app):
            if seen_box is None:
                seen_box, boxes = now, boxes + 1
            elif now - seen_box > 1:
                at.close_boxes(app)
                seen_box = None
        assert program.process.poll() is None, "the program runs"
        if not samples or now - start >= len(samples):
            samples.append(sample(program.process.pid))
        time.sleep(0.1)
    minute = min(60, len(samples) - 1)
    rss = [s[0] for s in samples]
    # Qt opens the icon theme's cache once, for the first error box.
    fds = [s[1] for s in samples[minute:]]
    print(f"real program, {seconds} s, {boxes} error boxes: resident after the first minute "
          f"{rss[minute]} KiB, at the end {rss[-1]} KiB (growth {rss[-1] - rss[minute]:+d} KiB, "
          f"target within 1024); open descriptors after the first minute from {min(fds)} to "
          f"{max(fds)} (target: constant)")
    times = {line: list(stamps) for line, stamps in watcher.times.items()}
    intervals = {"caption": 100, "memo": 70}
    print("real program, longest gap past its interval, ms, by the files' kind at the time "
          "(target <= 5)")
    print(f"{'kind':<14}" + "".join(f"{line:>10}" for line in times))
    for kind in kinds[:-1]:
        print(f"{kind:<14}" + "".join(
            f"{longest_gap(stamps, intervals[line], changes, kind):>10.0f}"
            for line, stamps in times.items()))
    for line, stamps in times.items():
        print(f"{line:<8} {len(stamps):6d} ticks, longest gap past its interval "
              f"{longest_gap(stamps, intervals[line], changes):.0f} ms")
finally:
    program.stop()
    session.close()
    shutil.rmtree(folder, ignore_errors=True)
