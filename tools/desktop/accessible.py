"""Reads and presses the program's controls through the accessibility tree,
as a screen reader does. Import it only once the desktop is up: pyatspi binds
to the session bus on import."""

import time

import pyatspi
from gi.repository import GLib

from polling import unless_gone


def children(node):
    """The node's children as they are now: one that goes while they are read
    is left out."""
    for index in range(unless_gone(lambda: node.childCount, 0)):
        child = unless_gone(lambda: node.getChildAtIndex(index))
        if child is not None:
            yield child


def applications(pid):
    """The accessible applications the process has registered, in the desktop's order."""
    return [app for app in children(pyatspi.Registry.getDesktop(0))
            if unless_gone(app.get_process_id) == pid]


def application(pid):
    found = applications(pid)
    return found[0] if found else None


def find(root, role, name=None):
    """Every accessible below root of the role, with the name when one is given;
    what goes away while it is searched is not found."""
    found = []

    def walk(node):
        if node.getRoleName() == role and (name is None or node.name == name):
            found.append(node)
        for child in children(node):
            unless_gone(lambda: walk(child))

    unless_gone(lambda: walk(root))
    return found


def showing(node):
    """Whether the node is on show; one that has gone is not."""
    return unless_gone(lambda: node.getState().contains(pyatspi.STATE_SHOWING), False)


def focused(node):
    """Whether the node has the keyboard focus, or is the highlighted item of a
    menu; one that has gone has not."""
    return unless_gone(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), False)


def error_boxes(app):
    """The program's error boxes on show: alerts or dialogs titled with its name."""
    return [node for role in ("alert", "dialog") for node in find(app, role, "typewriter")
            if showing(node)]


def close_boxes(app):
    """Presses OK in every error box on show; whether none is left showing."""
    for box in error_boxes(app):
        for ok in find(box, "push button", "OK"):
            unless_gone(lambda: press(ok))
    return not error_boxes(app)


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


def read_text_back(node):
    """Reads the text and the caret of a node that has them, as a screen reader
    does on each of its events."""
    try:
        text = node.queryText()
    except NotImplementedError:
        return
    text.getText(0, -1)
    text.caretOffset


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
        # An event of the program's outlives its source, and may outlive the
        # program: what is gone is heard without a name, and not read back.
        host = event.host_application
        if host is not None and unless_gone(host.get_process_id, self.pid) != self.pid:
            return
        self.events.append((time.monotonic(), event.type, unless_gone(lambda: event.source.name, "")))
        if self.read_back:
            unless_gone(lambda: read_text_back(event.source))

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
