#pragma once

// Which failures of the program's event handlers are reported, when their box
// opens and to which form it belongs. It knows no window: the error box
// (errorbox.h) tells it what happens and shows what it decides.

#include "text.h"

#include <vector>

class TForm;

// What tells one failure from another: the form whose handler failed, the file
// it failed on (empty for none) and the message. Why it failed is shown, but
// does not make it another failure.
struct TFailure {
    TForm* Form = nullptr;
    Text FileName;
    Text Message;
    Text Reason;
};

// How the box of a failure is to open, as things stand.
struct TBoxPlan {
    enum class TStep {
        // Now, taking the keyboard.
        Open,
        // Now, leaving the keyboard where it is, and asking for attention.
        OpenWithoutKeyboard,
        // Not yet: the user is in another program. Attention is asked for
        // meanwhile, and the box is planned again once the program is active.
        WaitForTheUser,
    };
    TStep Step = TStep::Open;
    // The form the box is modal to; none makes it a window of its own, which
    // blocks nothing.
    TForm* Owner = nullptr;
    // The form the request for attention is made on; none while the box opens
    // taking the keyboard, or where the box itself is to carry it.
    TForm* Attention = nullptr;
};

// One box is open at a time: failures while it is open, or on its way, are
// dropped. A failure is reported once while it lasts: the same form failing on
// the same file (or on none) with the same message opens no box again until
// that file has been read (FileRead) or the form is shown again by the program
// (FormShown); another file, or another message, is another failure.
//
// The box belongs to the failing form while that is on show, and to none
// otherwise. While the user is in another program the box waits, with the
// attention asked for on the failing form, or, that hidden, on another form on
// show. A program that was never active (a compositor without a keyboard gives
// none the keyboard) takes it from no one: its box opens at once without it.
class TErrorReporting {
public:
    // Whether a box is to open for the failure. A failure counts as told once
    // its box is on its way: a file read meanwhile ends it, so that failing
    // again after that is reported again.
    bool Report(const TFailure& failure);
    // The box on its way has been dismissed, or will not open.
    void BoxClosed();
    void FormShown(TForm* form);
    void FileRead(const Text& fileName);
    // The program has become the one the user is in.
    void Activated();

    // How the failing form's box opens: onShow is the forms on show, and
    // active whether the program is the one the user is in.
    TBoxPlan Plan(TForm* failing, const std::vector<TForm*>& onShow, bool active) const;

private:
    bool open = false;
    // Whether the program has been active: a box can take the keyboard from
    // another program only after that.
    bool everActive = false;
    // The failures reported and lasting since.
    std::vector<TFailure> reported;
};
