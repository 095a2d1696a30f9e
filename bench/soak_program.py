"""The real program under Xvfb and openbox for a long run with the About window
open while the picture files change every two seconds through every kind of
fault; error boxes are pressed away through the accessibility tree a second
after they open. Resident memory and open descriptors are sampled every second.
    soak_program.py PROGRAM PICTURES_FOLDER SECONDS"""

import os
import shutil
import sys
import tempfile
import time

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


kinds = ["good", *dt.faults(), "good"]
for name in good:
    put("good", name)
program = dt.Program(program_path, folder)
try:
    app = dt.wait_for(lambda: at.application(program.process.pid))
    at.press(at.find(app, "menu item", "Creator")[0])
    assert dt.wait_for(lambda: program.window_with(lambda t: t == "About")), "About opens"
    samples, boxes, step = [], 0, 0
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
finally:
    program.stop()
    session.close()
    shutil.rmtree(folder, ignore_errors=True)
