#pragma once

#include "vocabulary.h"

#include <QPalette>
#include <QRect>

class QPainter;

// The desktop's colour scheme, numbered as its Settings portal numbers it.
enum class TColorScheme { NoPreference, Dark, Light };
enum class TContrast { Normal, High };

// The colour a form describes, in the application's palette as it is now.
QColor ColorOf(TColor color);

// Whether a palette shows light text on a dark window.
bool IsDark(const QPalette& palette);

// The contrast of two colours: the ratio of their relative luminances, each
// lightened by 0.05, from 1:1 to 21:1.
double ContrastRatio(const QColor& a, const QColor& b);

// The palette the program's windows take, from the one their style gives
// them, under the desktop's colour scheme and contrast:
// - normal contrast: the style's own, but for a scheme that prefers dark
//   while the style's is light, which gets a dark palette, every text at
//   least 4.5:1 against its background; of the style's own, a text of an
//   active or inactive window that reads at less is darkened or lightened
//   until it does, and a selection's ground, not its text;
// - high contrast: black and white, light on dark for a scheme that prefers
//   dark (or, with no preference, a style whose palette is dark), every text
//   at least 7:1; the frame colours are the text colour, but for the shadow,
//   the colour of window frames, which is the window's.
// A disabled text is dimmed, but no less than that against its background.
QPalette DesktopPalette(const QPalette& own, TColorScheme scheme, TContrast contrast);

// A palette that gives its frames the colour of a text, its lightest shade and
// its dark one both, as a high-contrast one does, has a control's frame drawn
// in that colour, a pixel wide inside rect, over what the style drew: some
// styles (Fusion) shade a frame from the window's colour instead, which leaves
// none on a black window. Any other palette leaves the style's frame be.
void DrawContrastFrame(
    QPainter& painter, const QPalette& palette, QPalette::ColorRole text, const QRect& rect);

// The focus of a control, drawn over what the style drew as a ring this many
// pixels wide inside rect, in the control's text colour, on the ground the
// control's text is written on: it stands out from that as far as its text
// does, in every style and palette. The styles' own focus frames do not:
// Fusion's and Adwaita's change no pixel of a button in an active window by
// 3:1, and the Windows style's dotted one runs along less than half of its edge.
constexpr int FocusRingWidth = 2;
void DrawFocusRing(
    QPainter& painter, const QPalette& palette, QPalette::ColorRole text, const QRect& rect);
