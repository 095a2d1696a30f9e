#pragma once

#include <QMargins>
#include <QString>
#include <QWindow>

class QWidget;

// What the program does on X11 beside Qt, where Qt offers no way. Off X11,
// Wayland's included, each of these leaves the X11 work out and does only what
// Qt would; what the program asks of Wayland is in wayland.h.

// Has Qt send the windows' pixels to the X server down the connection rather
// than through shared memory. Qt reads this as the application object starts,
// so it is called before.
void SendX11PixelsDownTheConnection();

// The margins of the frame the window has or, not yet mapped, will have, in
// device-independent pixels; none while nobody can tell. An X11 window manager
// that offers it tells them ahead when asked: the call then blocks until it
// has, for up to half a second. Elsewhere they are what Qt knows, at once.
QMargins FrameMargins(QWindow* window);

// Gives a window its title, and has the X server hear all of it at once: one
// notice of the change rather than two that wake the program in turn.
void SetWindowTitle(QWidget* window, const QString& title);
