#pragma once

// The program's error box: it shows the failures that leave the event handlers
// as the reporting rules (errorreporting.h) decide, each in a box of its own
// event loop, so that every timer goes on ticking while it is open.

#include "errorreporting.h"
#include "text.h"

#include <QObject>
#include <QString>
#include <vector>

class QWidget;

// The box opens from the event loop once the failing handler has returned, so
// that every timer, the failing one included, goes on ticking while it is open.
// It shows the message, and below it the file and why it failed, where that is
// known. It is modal to the form it belongs to, which stays above it; a box of
// its own blocks nothing and tells the window manager so. Either way the other
// windows stay usable, so the program can always be ended.
class TErrorBox : public QObject {
public:
    // The boxes' title is the program's.
    TErrorBox(QString title, QObject* owner);

    void Report(const TFailure& failure);
    void FormShown(TForm* form);
    void FileRead(const Text& fileName);

private:
    void Show(TForm* form, const TFailure& failure);
    TBoxPlan Plan(TForm* form) const;
    bool WaitForTheUser(TForm* attention);

    QString title;
    TErrorReporting reporting;
};

// The text of an error box: the message, with a full stop added when its last
// character sorts after the full stop.
Text ErrorBoxText(const Text& message);

// The line below it: the file the failure was met on, and why, each where it
// is known, the reason with a full stop added as the message gets one. File
// names and the system's words are in the encoding of the locale.
QString ErrorBoxDetail(const Text& fileName, const Text& reason);
