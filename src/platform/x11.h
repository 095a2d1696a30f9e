#pragma once

#include <QWindow>
#include <cstdint>
#include <functional>

// What the program does on X11 beside Qt, where Qt offers no way; on any other
// window system each of these does only what Qt would.

// Has Qt send the windows' pixels to the X server down the connection rather
// than through shared memory. Qt reads this as the application object starts,
// so it is called before.
void SendX11PixelsDownTheConnection();

// Changes an X11 window's properties without the window's own program hearing
// of each change: every other client that listens, the window manager among
// them, hears of it as usual. Qt would otherwise wake the program once for
// every property it writes.
class UnheardPropertyWrites {
public:
    // Runs write, which changes the properties of window; nothing more when the
    // window is not yet created or not on X11, or when the program does not
    // listen to the window's properties anyway.
    void Run(QWindow* window, const std::function<void()>& write);

private:
    std::uint32_t EventMask(QWindow* window);

    // The X event mask this program has on the window, as last asked of the
    // server, and the window and flags it was asked for: Qt sets the mask as
    // it creates the window and when its flags change.
    std::uint32_t eventMask = 0;
    WId eventMaskWindow = 0;
    Qt::WindowFlags eventMaskFlags;
};
