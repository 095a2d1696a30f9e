#pragma once

#include "vocabulary.h"

#include <QMainWindow>
#include <QMargins>
#include <vector>

struct TFormDescription {
    // Of the whole window, frame, title bar and menu bar included. A window
    // that would not fit in its screen's available area there is moved just
    // as far as it takes to fit; one larger than the area is made as large as
    // the area, its controls where they are described.
    TBounds Bounds;
    Text Caption;
    // What assistive tools call the window, when it is not its caption, and
    // what they say it holds.
    Text AccessibleName;
    Text AccessibleDescription;
    TColor Color = clBtnFace;
    TFont Font;
    // A form whose motion is decorative types its texts, armed by OnActivate.
    // While the desktop asks for reduced motion it holds still: its caption
    // shows its accessible name, whole, and OnActivate does not run. When
    // motion comes back, the caption starts over from a single space and
    // OnActivate runs, arming the typing again.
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

    bool HoldsStill() const;
    // Whether a component of this motion on the form holds still now, by the
    // desktop's setting; an essential one never does.
    bool HoldsStill(TMotion motion) const;
    // Calls follow, in context, whenever a decorative component on the form
    // starts or stops holding still; for an essential one, never.
    void FollowMotion(TMotion motion, QObject* context, std::function<void()> follow) const;

    // Calls a handler of the form or of a component on it. The application
    // reports a failure that leaves it as this form's (application.h).
    void Dispatch(const TNotifyEvent& handler);

    TNotifyEvent OnActivate;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PlaceOnScreen();
    void FitFrameAhead();
    void FitFrame(const QMargins& margins);
    // The client size that makes the described outer size with this frame,
    // or more where that would cut the controls off.
    QSize ClientSize(const QMargins& frame) const;
    QSize HoldingControls(QSize size) const;
    QSize ControlsSize() const;
    int MenuHeight() const;
    bool Fits(const QMargins& frame) const;
    void Ask(QSize size);
    void FollowColors();
    void MotionChanged();

    // As described, made no larger than the screen's available area.
    TBounds bounds;
    TColor color;
    TColor textColor;
    TMotion motion;
    QWidget* client;
    std::vector<std::pair<int, QWidget*>> tabStops;
    // The client size the form last asked for; any other size is one the user
    // or the window manager gave it.
    QSize askedSize;
    // Whether the frame fit has run since the window was last framed.
    bool frameFitted = false;
    bool focusSet = false;
};

// Puts a control into the form's client area.
void PlaceControl(QWidget* control, TForm* owner, const TBounds& bounds);
