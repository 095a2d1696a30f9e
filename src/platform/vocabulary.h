#pragma once

#include "latin1.h"

#include <functional>

// The words the forms and their components are described and bound in: data
// alone, with no behaviour.

using TNotifyEvent = std::function<void()>;

// The desktop's own colours, taken from the application's palette; the forms
// that use them follow it when it changes.
enum TColor { clBtnFace, clWindowText, clWindowFrame };

// A font as the forms describe it. Its height is in pixels, given negative as
// the forms do; a positive height sets the same pixel size.
struct TFont {
    Text Name;
    int Height = -11;
    TColor Color = clWindowText;
};

// Left, top, width and height in pixels at 96 dots per inch, which Qt's
// device-independent pixels scale to the screen.
struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Whether a component's motion is decoration, which stops while the desktop
// asks for reduced motion, or part of what it shows, which goes on.
enum class TMotion { Essential, Decorative };
