#pragma once

#include <QByteArray>
#include <string>
#include <vector>

// The session bus's address read as libdbus reads it, to know where libdbus
// will connect: a list of addresses separated by ';', tried in turn until one
// connects, each a transport and its keys ("unix:path=/run/user/1000/bus"),
// values percent-encoded.
struct TBusRoute {
    enum class Kind {
        // libdbus cannot connect through it and goes on to the next address:
        // a transport for listening only (unix:dir=, unix:tmpdir=, systemd:),
        // one it lacks on Linux (launchd:) or does not know, a key missing.
        Unusable,
        // A unix socket.
        Socket,
        // A TCP connection, with a nonce sent first for nonce-tcp:.
        Tcp,
        // Reached by running a program: unixexec: runs the one it names,
        // autolaunch: runs dbus-launch, which may start a bus for the X11
        // display (without one, libdbus goes on).
        Program,
    };
    Kind kind = Kind::Unusable;
    // The address as libdbus can be given it alone.
    QByteArray address;
    // The socket's path, or for an abstract one its name after a NUL.
    std::string socket;
    QByteArray host;
    QByteArray port;
    // "ipv4", "ipv6" or empty for either.
    QByteArray family;
    QByteArray nonceFile;

    friend bool operator==(const TBusRoute&, const TBusRoute&) = default;
};

// Where libdbus looks for what an address leaves out: the user's runtime
// folder (XDG_RUNTIME_DIR), and whether there is an X11 display (DISPLAY),
// without which it cannot autolaunch a bus.
struct TBusSurroundings {
    QByteArray runtimeFolder;
    bool x11Display = false;
};

// The routes of a value of DBUS_SESSION_BUS_ADDRESS, in the order libdbus
// tries them. Without a value, libdbus takes the bus in the user's runtime
// folder and otherwise autolaunches one, which is the same as the list
// "unix:runtime=yes;autolaunch:".
std::vector<TBusRoute> BusRoutes(const QByteArray& addresses, const TBusSurroundings& surroundings);
