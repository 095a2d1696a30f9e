"""Reads and presses the program's controls through the accessibility tree,
as a screen reader does. Import it only once the desktop is up: pyatspi binds
to the session bus on import."""

import time

import pyatspi
from gi.repository import GLib


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def find(root, role, name=None):
    """Every accessible below root of the role, with the name when one is given."""
    found = []

    def walk(node):
        try:
            if node.getRoleName() == role and (name is None or node.name == name):
                found.append(node)
            for child in node:
                if child is not None:
                    walk(child)
        except Exception:
            pass

    walk(root)
    return found


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def focused(node):
    """Whether the node has the keyboard focus, or is the highlighted item of a menu."""
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def text(node):
    return node.queryText().getText(0, -1)


def lines(node):
    """The text of the accessible, line by line, as a screen reader reads it."""
    text = node.queryText()
    found, offset = [], 0
    while offset < text.characterCount:
        line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
        if end <= offset:
            break
        found.append(line)
        offset = end
    return found


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def centre(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def extents(node):
    """Left, top, width and height of the accessible on the screen."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


class Listener:
    """Hears the events a process sends to assistive tools, as a screen reader
    does, for as long as it listens. With read_back, it reads the text and the
    caret of each event's source back at once, as screen readers do."""

    KINDS = ("object:", "window:", "focus:")

    def __init__(self, pid, read_back=False):
        self.pid = pid
        self.read_back = read_back
        self.events = []
        for kind in self.KINDS:
            pyatspi.Registry.registerEventListener(self.hear, kind)

    def hear(self, event):
        try:
            if event.host_application.get_process_id() != self.pid:
                return
        except Exception:
            pass
        name = ""
        try:
            name = event.source.name
        except Exception:
            pass
        self.events.append((time.monotonic(), event.type, name))
        if self.read_back:
            try:
                text = event.source.queryText()
                text.getText(0, -1)
                text.caretOffset
            except Exception:
                pass

    def listen(self, seconds):
        """Delivers the events that come in the next seconds."""
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            time.sleep(0.005)

    def close(self):
        for kind in self.KINDS:
            pyatspi.Registry.deregisterEventListener(self.hear, kind)
