#pragma once

#include "latin1.h"
#include "motion.h"
#include "x11.h"

#include <QMainWindow>
#include <QMargins>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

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

struct TFormDescription {
    TBounds Bounds; // of the whole window, frame, title bar and menu bar included
    Text Caption;
    // What assistive tools call the window, when it is not its caption.
    Text AccessibleName;
    TColor Color = clBtnFace;
    TFont Font;
    // A form whose motion is decorative types its texts, armed by OnActivate.
    // While the desktop asks for reduced motion it holds still: its caption
    // shows its accessible name and its memos their accessible texts, whole,
    // and OnActivate does not run. When motion comes back, the caption starts
    // over from a single space and OnActivate runs, arming the typing again.
    TMotion Motion = TMotion::Essential;
    TNotifyEvent OnActivate;
};

// A top-level window. Its controls sit in the client area below its menu bar.
// Closing the main form ends the program; closing any other form hides it.
class TForm : public QMainWindow {
public:
    explicit TForm(TFormDescription description = {});

    Text Caption() const { return ToText(windowTitle()); }
    void SetCaption(const Text& caption);
    // A form's text is its caption.
    Text GetText() const { return Caption(); }
    void SetText(const Text& text) { SetCaption(text); }

    // Makes the form visible, brings it to the front and makes it the active form.
    void Show();
    void Close() { close(); }

    // The area the controls are placed in.
    QWidget* Client() const { return client; }
    // Adds a control to the form's tab order at the given place.
    void AddTabStop(QWidget* control, int tabOrder);

    bool HoldsStill() const { return HeldStill(motion); }

    TNotifyEvent OnActivate;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FitFrame();
    void FollowColors();
    void MotionChanged();

    TBounds bounds;
    TColor color;
    TColor textColor;
    TMotion motion;
    QWidget* client;
    std::vector<std::pair<int, QWidget*>> tabStops;
    QMargins fittedMargins;
    bool focusSet = false;
    UnheardPropertyWrites captionWrites;
};

// The form a component belongs to, through its owners; none for a component
// that no form owns. Its handlers' failures are reported on that form.
TForm* FormOf(const QObject* component);

// Puts a control into the form's client area.
void PlaceControl(QWidget* control, TForm* owner, const TBounds& bounds);

struct TButtonDescription {
    TBounds Bounds;
    Text Caption; // an & marks the letter that Alt presses it with
    int TabOrder = 0;
    TNotifyEvent OnClick;
};

// Space, Return and Enter press a button that has the focus.
class TButton : public QPushButton {
public:
    TButton(TForm* owner, const TButtonDescription& description);

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A form's menu bar; it becomes the menu of the form that owns it. A tap of Alt
// or F10 highlights its first item, for the arrow keys and Return to go on
// from, whatever the style.
class TMainMenu : public QMenuBar {
public:
    explicit TMainMenu(TForm* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowStyle();
    void TapAlt();

    QStyle* markStyle = nullptr;
};

struct TMenuItemDescription {
    Text Caption;
    TNotifyEvent OnClick;
};

// An item of a menu bar, which opens its drop-down, or of such a drop-down.
class TMenuItem : public QObject {
public:
    TMenuItem(TMainMenu* menu, const TMenuItemDescription& description);
    TMenuItem(TMenuItem* parent, const TMenuItemDescription& description);

    QAction* Action() const { return action; }

    TNotifyEvent OnClick;

private:
    void Bind();

    QMenu* dropDown = nullptr;
    QAction* action = nullptr;
};

struct TTimerDescription {
    int Interval = 1000; // milliseconds
    bool Enabled = true;
    // A decorative timer does not tick while the desktop asks for reduced
    // motion; when motion comes back, its ticks start an interval later.
    TMotion Motion = TMotion::Essential;
    TNotifyEvent OnTimer;
};

// Ticks every Interval milliseconds while Enabled, through the event loop.
// Each tick is due one interval after the one before it while its handler takes
// less than the interval; after a longer one the next tick comes as soon as the
// event loop is free. Enabling an enabled timer changes nothing, its interval
// going on.
class TTimer : public QObject {
public:
    TTimer(QObject* owner, TTimerDescription description);

    int Interval() const { return interval; }
    bool Enabled() const { return enabled; }
    void SetEnabled(bool enable);

    TNotifyEvent OnTimer;

private:
    void Update();

    QTimer timer;
    int interval;
    bool enabled;
    TMotion motion;
};
