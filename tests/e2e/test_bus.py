"""End-to-end tests of the session bus as the real program reaches it, under
Xvfb with a window manager: a bus that is not ready, at whichever address
libdbus would take, leaves the program without it, never without its windows,
and the program says so on standard error."""

import os
import re
import socket
import tempfile
import threading
import unittest

import desktop as dt
import program_test as pt
from program_test import setUpModule, tearDownModule


class FakeBus:
    """A bus that takes every connection and misbehaves in one way:
    "silent" says nothing; "first line" answers AUTH with OK and then says
    nothing, as libdbus waits for the answer to its next line; "no hello" goes
    through the whole authentication and never answers Hello."""

    def __init__(self, manner, folder, tcp=False):
        self.manner = manner
        if tcp:
            self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.server.bind(("127.0.0.1", 0))
            self.address = f"tcp:host=127.0.0.1,port={self.server.getsockname()[1]}"
        else:
            path = tempfile.mktemp(prefix="fake-bus-", dir=folder)
            self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.server.bind(path)
            self.address = "unix:path=" + path
        self.server.listen(16)
        self.clients = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            self.clients.append(client)
            threading.Thread(target=self.talk, args=(client,), daemon=True).start()

    def talk(self, client):
        if self.manner == "silent":
            return
        lines = client.makefile("rb")
        try:
            lines.readline()
            client.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
            if self.manner == "first line":
                return
            for line in lines:
                if line.startswith(b"BEGIN"):
                    break
                client.sendall(b"AGREE_UNIX_FD\r\n" if line.startswith(b"NEGOTIATE_UNIX_FD")
                               else b"ERROR\r\n")
            while client.recv(4096):
                pass
        except OSError:
            pass

    def close(self):
        for end in [self.server, *self.clients]:
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            end.close()


# What the program says where it goes on without the bus.
LEFT_OUT = re.compile(r"\Atypewriter: the session bus at (.*) (is not ready after 2 seconds|"
                      r"is reached by running a program, which is not done): going on without it, "
                      r"so screen readers do not see this run\n\Z")


class SessionBus(pt.ProgramTest):

    def run_with_bus(self, address):
        """Starts the program with the bus at the address, which must give its
        main window; returns what the program said on standard error."""
        errors = tempfile.TemporaryFile("w+")
        self.addCleanup(errors.close)
        with dt.environment({"DBUS_SESSION_BUS_ADDRESS": address}):
            self.program = dt.Program(pt.BINARY, self.folder, errors=errors)
        titles = pt.sample_title(self.program.main, 1.5)
        self.assertGreater(len(titles), 5, "the title types")
        dt.activate(self.program.main)
        dt.key("alt+e")
        self.assertEqual(self.program.exit_code(), 0, "the program ends")
        self.program = None
        errors.seek(0)
        return errors.read()

    def test_a_bus_that_is_not_ready_holds_back_no_window(self):
        """At each address libdbus would take, a bus that never becomes ready:
        the windows show and type, and one line says the bus was left out."""
        cases = (("silent, behind an address that fails", "silent", False,
                  "unix:path=/nonexistent/bus;{}"),
                 ("silent, on TCP", "silent", True, "{}"),
                 ("answers the first line, then nothing", "first line", False, "{}"),
                 ("authenticates, never answers Hello", "no hello", False, "{}"))
        for name, manner, tcp, addresses in cases:
            with self.subTest(name):
                bus = FakeBus(manner, self.folder, tcp)
                self.addCleanup(bus.close)
                address = addresses.format(bus.address)
                said = self.run_with_bus(address)
                self.assertRegex(said, LEFT_OUT)
                self.assertEqual(LEFT_OUT.match(said).group(1), address)

    def test_a_bus_reached_by_a_program_is_left_alone(self):
        """The program that unixexec: names is not run, neither to judge the bus
        nor to connect to it."""
        ran = os.path.join(self.folder, "ran")
        address = f"unix:path=/nonexistent/bus;unixexec:path=/usr/bin/touch,argv1={ran}"
        said = self.run_with_bus(address)
        self.assertRegex(said, LEFT_OUT)
        self.assertEqual(LEFT_OUT.match(said).group(1), address.split(";")[1])
        self.assertFalse(os.path.exists(ran))

    def test_a_ready_bus_is_used_in_silence(self):
        """The desktop's own bus, behind addresses libdbus passes over: nothing
        said, and the program in the accessibility tree."""
        address = "unix:tmpdir=/tmp;unix:path=/nonexistent/bus;" + os.environ["DBUS_SESSION_BUS_ADDRESS"]
        errors = tempfile.TemporaryFile("w+")
        self.addCleanup(errors.close)
        with dt.environment({"DBUS_SESSION_BUS_ADDRESS": address}):
            self.program = dt.Program(pt.BINARY, self.folder, errors=errors)
        self.assertIsNotNone(dt.wait_for(lambda: pt.at.application(self.program.process.pid)),
                             "the program is in the accessibility tree")
        dt.activate(self.program.main)
        dt.key("alt+e")
        self.assertEqual(self.program.exit_code(), 0, "the program ends")
        self.program = None
        errors.seek(0)
        self.assertEqual(errors.read(), "")


if __name__ == "__main__":
    dt.run_tests()
