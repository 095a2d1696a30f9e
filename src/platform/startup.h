#pragma once

#include <QString>

// What is done before Qt starts, in one step: the settings Qt reads as its
// application object starts are made, and Qt's messages are held back, so that
// a start that fails says why in one line on standard error and exits with
// status 1. The application object derives from it ahead of QApplication,
// which it is therefore made before and outlives.
class TStartup {
protected:
    explicit TStartup(const char* programPath);

    // Once Qt has started: the messages held go out as Qt would have written them.
    static void Started();

    // What Qt is given, and keeps for the application's lifetime: only the
    // program's path, as the program takes no arguments.
    int qtArgumentCount = 1;
    char* qtArguments[2];
};

// The program file's name without its folder, cut before its first full stop,
// decoded as file names are.
QString TitleOf(const char* programPath);
