#pragma once

// Which of a program's arguments are Qt's own options, which Qt takes out of
// the arguments it is given and the program leaves to it.

// How many arguments from argv[i] on make one of Qt's own options, as
// QGuiApplication, QApplication and the X11 platform plugin take them: the
// option, and the value after it where the option takes one; 0 for any other
// argument. Qt takes each option with one dash or two.
int QtOptionAt(int argc, char* const argv[], int i);
