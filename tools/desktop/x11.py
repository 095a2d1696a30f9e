"""What the X server tells of the desktop: the windows of a process, their
properties, titles, states and geometry with the window manager's frame, the
focus, the work area, the windows' icons and the selections; and a connection
of this process's own to the server, for what the command-line tools cannot
ask."""

import contextlib
import os
import re

from Xlib import X
from Xlib import display as xdisplay
from Xlib.protocol import event

from polling import Gone, wait_for
import programs


def run(*command, display=None):
    """What the command prints, run on the desktop's X server or the one given."""
    variables = dict(os.environ, DISPLAY=display) if display else None
    result = programs.run(command, capture_output=True, text=True, timeout=30, env=variables)
    return result.stdout


def windows_of(pid, display=None):
    """The visible top-level windows of a process."""
    out = run("xdotool", "search", "--onlyvisible", "--pid", str(pid), display=display)
    return [int(line) for line in out.split()]


def window_property(window, name, *format, display=None):
    """What xprop says of one of the window's properties; raises Gone when the
    window has gone."""
    environment = dict(os.environ, DISPLAY=display) if display else None
    result = programs.run(["xprop", "-id", str(window), *format, name], capture_output=True,
                          text=True, timeout=30, env=environment)
    if result.returncode != 0:
        raise Gone(f"window {window}")
    return result.stdout


def title(window, display=None):
    """The title the window manager shows: the window's _NET_WM_NAME."""
    match = re.search(r'= "(.*)"$', window_property(window, "_NET_WM_NAME", display=display).strip())
    if not match:
        return None
    return match.group(1).encode("latin-1", "backslashreplace").decode("unicode_escape")


def client_area(window):
    """Left, top, width and height of the window's client area on the screen."""
    result = programs.run(["xwininfo", "-id", str(window)], capture_output=True, text=True,
                          timeout=30)
    if result.returncode != 0:
        raise Gone(f"window {window}")
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", result.stdout).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def client_origin(window):
    """Where the window's client area starts on the screen."""
    return client_area(window)[:2]


def frame_extents(window):
    """The left, right, top and bottom widths of the frame the window manager
    put around the window; none before it has framed it."""
    values = re.findall(r"\d+", window_property(window, "_NET_FRAME_EXTENTS").partition("=")[2])
    return tuple(int(v) for v in values) if len(values) == 4 else (0, 0, 0, 0)


def frame_geometry(window):
    """Left, top, width and height of the window with its frame."""
    x, y, width, height = client_area(window)
    left, right, top, bottom = frame_extents(window)
    return x - left, y - top, width + left + right, height + top + bottom


def close_box(window):
    """The middle of the close box at the right end of openbox's title bar."""
    left, top, width, _ = frame_geometry(window)
    title_bar = frame_extents(window)[2]
    return left + width - 11, top + title_bar // 2


def active_window():
    """The window that has the focus, if any has."""
    out = run("xdotool", "getactivewindow").strip()
    return int(out) if out.isdigit() else None


def activate(window):
    run("xdotool", "windowactivate", "--sync", str(window))
    return wait_for(lambda: active_window() == window, 10)


def title_bar_point(window):
    """A point in the middle of the window's title bar, away from its buttons."""
    left, top, width, _ = frame_geometry(window)
    return left + width // 2, top + frame_extents(window)[2] // 2


def window_states(window):
    """The states the window manager gives the window in _NET_WM_STATE, without
    their prefix: MAXIMIZED_VERT, FULLSCREEN and so on."""
    out = window_property(window, "_NET_WM_STATE").partition("=")[2]
    return {name.strip().removeprefix("_NET_WM_STATE_") for name in out.split(",") if name.strip()}


def maximised(window):
    return {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window_states(window)


def ask_to_maximise(window, maximise=True):
    """Asks the window manager to maximise the window, or to restore it, as a
    pager or a tool such as wmctrl does: a _NET_WM_STATE message to the root."""
    x = connection()
    root = x.screen().root
    atom = x.intern_atom
    # The action (1 adds, 0 removes), the two states, and a pager as the source.
    message = event.ClientMessage(
        window=x.create_resource_object("window", window), client_type=atom("_NET_WM_STATE"),
        data=(32, [1 if maximise else 0, atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                   atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0]))
    root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    x.flush()


def work_area():
    """Left, top, width and height of the screen's area that windows may take,
    as the window manager tells it in _NET_WORKAREA."""
    x = connection()
    area = x.screen().root.get_full_property(x.intern_atom("_NET_WORKAREA"), X.AnyPropertyType)
    return tuple(area.value[:4])


def window_icons(window):
    """The window's icons as _NET_WM_ICON holds them: (width, height) and the
    set of their opaque pixels' colours, as 'rrggbb'."""
    out = window_property(window, "_NET_WM_ICON", "-notype", "32c")
    values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
    icons = []
    while len(values) >= 2:
        width, height = values[:2]
        pixels = values[2:2 + width * height]
        values = values[2 + width * height:]
        icons.append(((width, height), {f"{p & 0xffffff:06x}" for p in pixels if p >> 24 == 0xff}))
    return icons


_displays = {}


def connection(display=None):
    """A connection of this process's own to the desktop's X server, or to the
    one given."""
    name = display or os.environ["DISPLAY"]
    if name not in _displays:
        _displays[name] = xdisplay.Display(name)
    return _displays[name]


def forget_connection(display):
    """Closes this process's connection to the display, if it has one."""
    x = _displays.pop(display, None)
    if x:
        with contextlib.suppress(Exception):
            x.close()


def listened_to_properties(window, display=None):
    """Whether any client of the X server listens to changes of the window's
    properties: it gets the events of every client that asked for them."""
    attributes = connection(display).create_resource_object("window", window).get_attributes()
    return bool(attributes.all_event_masks & X.PropertyChangeMask)


def clipboard(selection="clipboard"):
    """What the clipboard, or the primary selection, holds as text, or None when
    nothing owns it."""
    result = programs.run(["xclip", "-o", "-selection", selection], capture_output=True,
                          timeout=30)
    return result.stdout.decode("latin-1") if result.returncode == 0 else None
