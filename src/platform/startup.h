#pragma once

#include <QString>
#include <memory>
#include <vector>

struct TBusHandoff;

// What is done before Qt starts, in one step: the settings Qt reads as its
// application object starts are made, the session bus is judged, and Qt's
// messages are held back, so that a start that fails says why in one line on
// standard error and exits with status 1. The application object derives from
// it ahead of QApplication, which it is therefore made before and outlives.
class TStartup {
protected:
    // Qt is given the program's path and, of the arguments after argv[0],
    // Qt's own options (QtOptionAt), in their order.
    TStartup(const char* programPath, int argc, char* const argv[]);

    // Once Qt has started: the messages held go out as Qt would have written them.
    static void Started();

    // What Qt is given, and keeps for the application's lifetime.
    int qtArgumentCount = 1;
    std::vector<char*> qtArguments;
    // What start-up learnt of the session bus, for the connection to it.
    std::shared_ptr<TBusHandoff> busHandoff;
};

// The program file's name without its folder, cut before its first full stop,
// decoded as file names are.
QString TitleOf(const char* programPath);
