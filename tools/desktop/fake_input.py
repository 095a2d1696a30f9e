"""Keys and clicks for KWin on Wayland, through its fake-input protocol, as
tools that drive a Plasma desktop use it: KWin offers no virtual keyboard to
its clients. Spoken through libwayland-client itself, so that nothing is
built for it; the protocol's requests are declared here, by their order in
the protocol (version 4)."""

import ctypes
from ctypes import POINTER, c_char_p, c_int, c_uint32, c_void_p

wayland = ctypes.CDLL("libwayland-client.so.0")
wayland.wl_display_connect.restype = c_void_p
wayland.wl_display_connect.argtypes = [c_char_p]
wayland.wl_display_roundtrip.argtypes = [c_void_p]
wayland.wl_display_disconnect.argtypes = [c_void_p]
wayland.wl_proxy_get_version.argtypes = [c_void_p]
wayland.wl_proxy_get_version.restype = c_uint32
wayland.wl_proxy_add_listener.argtypes = [c_void_p, c_void_p, c_void_p]
wayland.wl_proxy_marshal_flags.restype = c_void_p


class Interface(ctypes.Structure):
    pass


class Message(ctypes.Structure):
    _fields_ = [("name", c_char_p), ("signature", c_char_p),
                ("types", POINTER(POINTER(Interface)))]


Interface._fields_ = [("name", c_char_p), ("version", c_int), ("method_count", c_int),
                      ("methods", POINTER(Message)), ("event_count", c_int),
                      ("events", POINTER(Message))]

NO_TYPES = (POINTER(Interface) * 4)()
REQUESTS = (("authenticate", "ss"), ("pointer_motion", "ff"), ("button", "uu"), ("axis", "uf"),
            ("touch_down", "2uff"), ("touch_motion", "2uff"), ("touch_up", "2u"),
            ("touch_cancel", "2"), ("touch_frame", "2"), ("pointer_motion_absolute", "3ff"),
            ("keyboard_key", "4uu"))
OPCODE = {name: number for number, (name, _) in enumerate(REQUESTS)}
_messages = (Message * len(REQUESTS))(
    *[Message(name.encode(), signature.encode(), NO_TYPES) for name, signature in REQUESTS])
FAKE_INPUT = Interface(b"org_kde_kwin_fake_input", 4, len(REQUESTS), _messages, 0, None)
REGISTRY = Interface.in_dll(wayland, "wl_registry_interface")
GLOBAL = ctypes.CFUNCTYPE(None, c_void_p, c_void_p, c_uint32, c_char_p, c_uint32)
GLOBAL_REMOVE = ctypes.CFUNCTYPE(None, c_void_p, c_void_p, c_uint32)

# Linux's input event codes of the keys the tests press, by their X keysym names.
KEYS = {"Escape": 1, "BackSpace": 14, "Tab": 15, "Return": 28, "Control_L": 29, "Shift_L": 42,
        "Alt_L": 56, "space": 57, "Home": 102, "Up": 103, "Prior": 104, "Left": 105,
        "Right": 106, "End": 107, "Down": 108, "Next": 109, "Delete": 111, "Super_L": 125,
        **{f"F{n}": 58 + n for n in range(1, 11)}, "F11": 87, "F12": 88,
        **{letter: code for row, first in (("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44))
           for code, letter in enumerate(row, first)}}
BUTTON_LEFT = 0x110
PRESSED, RELEASED = 1, 0


def fixed(value):
    """A number as Wayland's 24.8 fixed point."""
    return c_int(int(round(value * 256)))


class FakeInput:
    """A connection to the compositor named by WAYLAND_DISPLAY, with its fake
    input device."""

    def __init__(self, socket):
        self.display = wayland.wl_display_connect(socket.encode())
        if not self.display:
            raise RuntimeError(f"cannot connect to the Wayland display {socket}")
        self.globals = {}

        def heard(data, registry, name, interface, version):
            self.globals[interface.decode()] = (name, version)

        # The listener's functions must live as long as the connection.
        self.callbacks = (GLOBAL(heard), GLOBAL_REMOVE(lambda *_: None))
        self.listener = (c_void_p * 2)(*[ctypes.cast(f, c_void_p) for f in self.callbacks])
        self.registry = wayland.wl_proxy_marshal_flags(
            c_void_p(self.display), c_uint32(1), ctypes.byref(REGISTRY),
            c_uint32(wayland.wl_proxy_get_version(self.display)), c_uint32(0), None)
        wayland.wl_proxy_add_listener(self.registry, self.listener, None)
        wayland.wl_display_roundtrip(self.display)
        if "org_kde_kwin_fake_input" not in self.globals:
            self.close()
            raise RuntimeError(f"the compositor offers no fake input: {sorted(self.globals)}")
        name, version = self.globals["org_kde_kwin_fake_input"]
        version = min(version, FAKE_INPUT.version)
        self.device = wayland.wl_proxy_marshal_flags(
            c_void_p(self.registry), c_uint32(0), ctypes.byref(FAKE_INPUT), c_uint32(version),
            c_uint32(0), c_uint32(name), c_char_p(FAKE_INPUT.name), c_uint32(version), None)
        self.request("authenticate", c_char_p(b"typewriter tests"),
                     c_char_p(b"The end-to-end tests type and click as a user does"))

    def request(self, name, *arguments):
        wayland.wl_proxy_marshal_flags(c_void_p(self.device), c_uint32(OPCODE[name]), None,
                                       c_uint32(wayland.wl_proxy_get_version(self.device)),
                                       c_uint32(0), *arguments)
        wayland.wl_display_roundtrip(self.display)

    def press(self, keysyms):
        """Presses keys by their X keysym names, in order, and lets them go in reverse."""
        codes = [KEYS[name] if name in KEYS else KEYS[name.lower()] for name in keysyms]
        for code in codes:
            self.request("keyboard_key", c_uint32(code), c_uint32(PRESSED))
        for code in reversed(codes):
            self.request("keyboard_key", c_uint32(code), c_uint32(RELEASED))

    def click(self, x, y):
        self.request("pointer_motion_absolute", fixed(x), fixed(y))
        for state in (PRESSED, RELEASED):
            self.request("button", c_uint32(BUTTON_LEFT), c_uint32(state))

    def close(self):
        if self.display:
            wayland.wl_display_disconnect(self.display)
            self.display = None


def serve(socket):
    """Reads requests from standard input, one a line, "press KEYSYM..." or
    "click X Y", and answers each with "done" once the compositor has it. A
    process of its own, started as KWin's desktop entry for it says."""
    import sys
    device = FakeInput(socket)
    print("ready", flush=True)
    for line in sys.stdin:
        request, *arguments = line.split()
        if request == "press":
            device.press(arguments)
        elif request == "click":
            device.click(float(arguments[0]), float(arguments[1]))
        print("done", flush=True)
    device.close()


if __name__ == "__main__":
    import os
    serve(os.environ["WAYLAND_DISPLAY"])
