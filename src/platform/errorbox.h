#pragma once

#include "text.h"

#include <QGuiApplication>
#include <QObject>
#include <QString>
#include <QWidget>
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

// The program's error box, which reports the failures that leave its event
// handlers.
//
// One box is open at a time: failures while it is open are dropped. A failure
// is reported once while it lasts: the same form failing on the same file (or
// on none) with the same message opens no box again until that file has been
// read (FileRead) or the form is shown again by the program (FormShown);
// another file, or another message, is another failure.
//
// The box opens from the event loop once the failing handler has returned, so
// that every timer, the failing one included, goes on ticking while it is open.
// It shows the message, and below it the file and why it failed, where that is
// known. It is modal to the failing form alone, if that form is on show when
// the box opens; otherwise it is a window of its own that blocks nothing and
// tells the window manager so. Either way the other windows stay usable, so the
// program can always be ended. While the user works in another program, the
// box waits, the program asks for the user's attention on the failing form (or
// another window on show), and the box opens once the program is active again.
class TErrorBox : public QObject {
public:
    // The boxes' title is the program's.
    TErrorBox(QString title, QObject* owner);

    void Report(const TFailure& failure);
    void FormShown(TForm* form);
    void FileRead(const Text& fileName);

private:
    void Show(TForm* form, const TFailure& failure);
    bool WaitForTheUser(QWidget* owner);

    QString title;
    bool open = false;
    // Whether the program has been active: a box can take the keyboard from
    // another program only after that.
    bool everActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // The failures reported and lasting since.
    std::vector<TFailure> reported;
};

// The text of an error box: the message, with a full stop added when its last
// character sorts after the full stop.
Text ErrorBoxText(const Text& message);

// The line below it: the file the failure was met on, and why, each where it
// is known, the reason with a full stop added as the message gets one. File
// names and the system's words are in the encoding of the locale.
QString ErrorBoxDetail(const Text& fileName, const Text& reason);
