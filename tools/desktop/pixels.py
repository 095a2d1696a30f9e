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


def contrast_ratio(a, b):
    """The contrast of two colours given as (red, green, blue) bytes: the ratio
    of their relative luminances, each lightened by 0.05."""
    def luminance(color):
        def linear(channel):
            channel /= 255
            return channel / 12.92 if channel <= 0.04045 else ((channel + 0.055) / 1.055) ** 2.4
        red, green, blue = (linear(channel) for channel in color)
        return 0.2126 * red + 0.7152 * green + 0.0722 * blue
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def focus_shown(without, with_focus, width, height, depth=6, ratio=3):
    """How a control's focus shows between two grabs of it, without the focus
    and with it: the share of the positions along its edge where a pixel at
    most depth in from there changes by ratio or more, and the least change
    at those positions (0 where none does)."""
    def colour(pixels, x, y):
        blue, green, red = pixels[4 * (y * width + x):4 * (y * width + x) + 3]
        return red, green, blue
    edge = ([((x, 0), (0, 1)) for x in range(width)]
            + [((x, height - 1), (0, -1)) for x in range(width)]
            + [((0, y), (1, 0)) for y in range(height)]
            + [((width - 1, y), (-1, 0)) for y in range(height)])
    changes = []
    for (x, y), (dx, dy) in edge:
        most = max(contrast_ratio(colour(without, x + d * dx, y + d * dy),
                                  colour(with_focus, x + d * dx, y + d * dy))
                   for d in range(depth))
        if most >= ratio:
            changes.append(most)
    return len(changes) / len(edge), min(changes, default=0)
