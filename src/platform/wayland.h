#pragma once

// What the program asks of a Wayland compositor beside Qt, where Qt offers no
// way.

class QWindow;

// Asks the compositor to draw the user's attention to a window, through an
// activation that no input of the user's backs: the compositors tell the user
// (GNOME Shell's "is ready" notice, KWin's demands-attention) and never hand
// the window the keyboard. The request is sent and answered without waiting on
// the window thread; a compositor without xdg-activation is asked nothing.
// Whether the program is on Wayland: off it, nothing is asked.
bool AskWaylandForAttention(QWindow* window);
