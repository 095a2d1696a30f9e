"""Reads and presses the program's controls through the accessibility tree,
as a screen reader does. Import it only once the desktop is up: pyatspi binds
to the session bus on import."""

import pyatspi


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


def text(node):
    return node.queryText().getText(0, -1)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def centre(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2
