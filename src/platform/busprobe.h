#pragma once

#include "busaddress.h"

#include <chrono>
#include <vector>

// Whether the session bus libdbus would reach is ready, judged as a client
// that connects, authenticates (AUTH, then OK and BEGIN) and is answered its
// Hello, each step within a deadline, off the window thread. Only then does a
// connection of libdbus's, which waits for each step without end, come back.
enum class TBusState {
    // Authenticated and answered Hello.
    Ready,
    // No address connects: libdbus fails at once too.
    Unreachable,
    // Connected, but not ready by the deadline: silent, or stopped.
    Silent,
    // Connected, then refused, broke off, or said what a bus does not.
    Refused,
    // libdbus would run a program to reach it. The probe does not: it could
    // not judge the bus without running the program, once more than the
    // connection itself would, with whatever that program does.
    Program,
};

struct TBusVerdict {
    TBusState state = TBusState::Unreachable;
    // The route libdbus would take; none where no address connects.
    TBusRoute route;
};

// Tries the routes in libdbus's order: the first that connects is the bus,
// judged whole before the deadline.
TBusVerdict ProbeBus(
    const std::vector<TBusRoute>& routes, std::chrono::steady_clock::time_point deadline);
