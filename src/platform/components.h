#pragma once

#include "latin1.h"
#include "motion.h"

#include <QColor>
#include <functional>

class QObject;
class QWidget;
class TForm;

// The words every component is described and bound in.

using TNotifyEvent = std::function<void()>;

// The desktop's own colours, taken from the application's palette; the forms
// that use them follow it when it changes.
enum TColor { clBtnFace, clWindowText, clWindowFrame };
QColor ColorOf(TColor color);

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

// The form a component belongs to, through its owners; none for a component
// that no form owns. Its handlers' failures are reported on that form.
TForm* FormOf(const QObject* component);

// Puts a control into the form's client area.
void PlaceControl(QWidget* control, TForm* owner, const TBounds& bounds);

// Calls a component's event handler through the application, which reports
// its failures on the component's form.
void Dispatch(const QObject* component, const TNotifyEvent& handler);

// HeldStill and FollowMotion by the application's desktop settings.
bool HeldStill(TMotion motion);
void FollowMotion(TMotion motion, QObject* component, std::function<void()> follow);
