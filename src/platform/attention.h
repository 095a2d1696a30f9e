#pragma once

// How a window of the program comes to the user's notice while the user works
// in another program, without taking the keyboard from it.

class QWidget;

// Asks for the user's attention on a window, which a taskbar or the desktop's
// notice shows; a click or Alt+Tab brings the user to it. On X11 through the
// window manager, as Qt asks; on Wayland through the compositor (wayland.h).
void AskForAttention(QWidget* window);

// Shows a window without taking the keyboard from the program the user is in,
// and asks for the user's attention on another window, or the same, once it is
// on the screen; a click or Alt+Tab gives it the keyboard then.
void ShowWithoutTakingFocus(QWidget* window, QWidget* attention);
