"""What the screen shows: a pixel's colour, a screenshot, a rectangle's pixels
and the ink of text in them."""

import re

from Xlib import X

from x11 import connection, run


def screen_pixel(x, y):
    """The colour at a point of the screen, as 'rrggbb'."""
    out = run("import", "-window", "root", "-depth", "8", "-crop", f"1x1+{x}+{y}", "txt:-")
    match = re.search(r"#([0-9A-Fa-f]{6})", out)
    return match.group(1).lower() if match else None


def screenshot(path):
    run("import", "-window", "root", path)


def grab(x, y, width, height):
    """The screen's pixels in a rectangle, four bytes each (blue, green, red and one
    unused), read straight from the X server: fast enough to see every tick."""
    root = connection().screen().root
    return root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff).data


def ink(pixels):
    """How many of the pixels grab gave are dark: the ink of text on a light ground."""
    return sum(1 for green in pixels[1::4] if green < 160)
