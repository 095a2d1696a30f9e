"""Real input, as a user gives it: keys, clicks and drags through the X server's
test extension (xdotool)."""

from x11 import frame_geometry, run


def key(*keys):
    run("xdotool", "key", "--clearmodifiers", *keys)


def click(x, y):
    run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")


def drag(start, end, steps=8):
    """Presses the left button at start, moves to end in steps with it held, and lets go."""
    run("xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "mouseup", "1")


def double_click(x, y):
    run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")


def shift_click(x, y):
    run("xdotool", "mousemove", "--sync", str(x), str(y), "keydown", "shift", "click", "1",
        "keyup", "shift")


def corner_drag(window, right, down):
    """Drags the bottom right corner of the window's frame by so many pixels."""
    left, top, width, height = frame_geometry(window)
    corner = left + width - 2, top + height - 2
    drag(corner, (corner[0] + right, corner[1] + down))
