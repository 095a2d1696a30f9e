#pragma once

// What the program does on X11 beside Qt, where Qt offers no way; on any other
// window system each of these does only what Qt would.

// Has Qt send the windows' pixels to the X server down the connection rather
// than through shared memory. Qt reads this as the application object starts,
// so it is called before.
void SendX11PixelsDownTheConnection();
