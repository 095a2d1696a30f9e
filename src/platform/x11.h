#pragma once

#include <QMargins>
#include <QWindow>
#include <cstdint>

class QString;
class QWidget;

// What the program does on X11 beside Qt, where Qt offers no way; on any other
// window system each of these does only what Qt would.

// Has Qt send the windows' pixels to the X server down the connection rather
// than through shared memory. Qt reads this as the application object starts,
// so it is called before.
void SendX11PixelsDownTheConnection();

// Sets a top-level widget's title without its own program hearing of the
// properties it writes on an X11 window: every other client that listens, the
// window manager among them, hears of them as usual.
class UnheardTitle {
public:
    void Set(QWidget* widget, const QString& title);

private:
    // The X event mask this program has on the window, and the window and flags
    // it was read for: Qt sets the mask as it creates a window and as the
    // window's flags change, and at no other time.
    std::uint32_t eventMask = 0;
    WId eventMaskWindow = 0;
    Qt::WindowFlags eventMaskFlags;
};

// The margins of the frame the window has or, not yet mapped, will have, in
// device-independent pixels; none while nobody can tell. An X11 window manager
// that offers it tells them ahead when asked; elsewhere they are what Qt knows.
QMargins FrameMargins(QWindow* window);
