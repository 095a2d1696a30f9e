#pragma once

#include <QPalette>
#include <QRect>

class QPainter;

// The desktop's colour scheme, numbered as its Settings portal numbers it.
enum class TColorScheme { NoPreference, Dark, Light };
enum class TContrast { Normal, High };

// Whether a palette shows light text on a dark window.
bool IsDark(const QPalette& palette);

// The palette the program's windows take, from the one their style gives
// them, under the desktop's colour scheme and contrast:
// - normal contrast: the style's own, but for a scheme that prefers dark
//   while the style's is light, which gets a dark palette, every text at
//   least 4.5:1 against its background;
// - high contrast: black and white, light on dark for a scheme that prefers
//   dark (or, with no preference, a style whose palette is dark), every text
//   at least 7:1; the frame colours are the text colour.
// A disabled text is dimmed, but no less than that against its background.
QPalette DesktopPalette(const QPalette& own, TColorScheme scheme, TContrast contrast);

// A palette that gives its frames the colour of a text, its lightest shade and
// its darkest both, as a high-contrast one does, has a control's frame drawn
// in that colour, lines pixels wide inside rect, over what the style drew:
// some styles (Fusion) shade a frame from the window's colour instead, which
// leaves none on a black window. Any other palette leaves the style's frame be.
void DrawContrastFrame(QPainter& painter, const QPalette& palette, QPalette::ColorRole text,
    const QRect& rect, int lines);
