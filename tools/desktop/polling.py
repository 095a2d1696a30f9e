"""Waiting on a desktop where what a test reads comes and goes: a wait that
polls, and a look that treats what has vanished meanwhile as gone."""

import time

from gi.repository import GLib


class Gone(Exception):
    """An X window that no longer exists when it is read."""


# How AT-SPI and D-Bus say that an accessible, or the application that held
# it, went away while it was being read.
GONE_MARKERS = ("No such object path", "UnknownObject", "Unknown object", "ServiceUnknown",
                "was not provided by any .service files", "The application no longer exists",
                "Process is defunct")


def vanished(error):
    """Whether the error says that what was being read has gone: an accessible,
    an X window, or a process or thread of it."""
    if isinstance(error, (Gone, ProcessLookupError)):
        return True
    if isinstance(error, FileNotFoundError):
        return str(error.filename or "").startswith("/proc/")
    if type(error).__name__ in ("BadWindow", "BadDrawable"):
        return True
    return isinstance(error, GLib.Error) and any(marker in str(error) for marker in GONE_MARKERS)


def unless_gone(read, gone=None):
    """What read() returns, or gone when what it reads vanished meanwhile. Boxes,
    menus and threads come and go while a test looks at them: a look that finds
    one gone has found it gone, not failed."""
    try:
        return read()
    except Exception as error:
        if vanished(error):
            return gone
        raise


def wait_for(condition, timeout=20.0, interval=0.02):
    """Polls condition until it returns something true; returns that, or None.
    A condition that finds what it reads gone is not met yet."""
    end = time.monotonic() + timeout
    while True:
        value = unless_gone(condition)
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(interval)
