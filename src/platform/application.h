#pragma once

#include "startup.h"
#include "text.h"

#include <QApplication>
#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TForm;
class TDesktopSettings;

// The program's application object: it owns the forms, runs the event loop,
// knows which of its forms is the active one, and reports every error that
// leaves an event handler in an error box. Its windows carry the icon linked
// into the program as the resource ":/MainIcon.svg", and the desktop entry it
// names for the desktop is the program's title. It reads the desktop's settings:
// its decorative components follow the wish for reduced motion, and the
// application's palette follows the colour scheme and the contrast, live.
class TApplication : private TStartup, public QApplication {
public:
    // Qt sees only the program's path: the program takes no arguments. When Qt
    // cannot start, one line on standard error says why and the process exits
    // with status 1.
    explicit TApplication(const char* programPath);
    ~TApplication() override;

    // Creates a form owned by the application; the first one created is the
    // main form.
    template <std::derived_from<TForm> Form> void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        AddForm(std::move(form));
    }

    // Shows the main form, which makes it the active form, then processes
    // events until Terminate.
    void Run();
    void Terminate();

    TForm* MainForm() const { return forms.empty() ? nullptr : forms.front().get(); }
    TForm* ActiveForm() const { return activeForm; }
    // The desktop's settings, which the components' motion follows.
    TDesktopSettings* Motion() const { return settings; }

    // Calls an event handler of a form (or of none). An exception that leaves it
    // is reported in an error box, which opens from the event loop once the
    // handler has returned, so that every timer, the failing one included, goes
    // on ticking while the box is open. Only one box is open at a time: failures
    // meanwhile are dropped. A failure is reported once while it lasts: the
    // same form failing on the same file (or on none) with the same message
    // opens no box again until that file has been read (FileRead) or the form
    // is shown again by the program (TForm::Show); another file, or another
    // message, is another failure. The box shows the message, and below it the
    // file and why it failed, where that is known. The box is modal to the
    // handler's form alone, if that form is on show when the box opens;
    // otherwise it is a window of its own that blocks nothing and tells the
    // window manager so. Either way the other windows stay usable, so the
    // program can always be ended. While the user works in another program,
    // the box opens without taking the keyboard from it and asks for the
    // user's attention instead.
    void Dispatch(TForm* form, const std::function<void()>& handler);

    // How a form becomes the active one. TForm::Show makes it active at once,
    // so that its OnActivate runs before any tick; the window system's
    // activation of a visible form (a click into it) comes through TForm::event;
    // and when the active form is hidden, other than the main form, the main
    // form becomes active again without waiting for the window manager. Each
    // of these ends in FormActivated, which runs the form's OnActivate only
    // when it was not the active form already, and not while the form holds
    // its motion still. Windows that are not forms (an error box, another
    // program) leave the active form as it is, so coming back from them runs
    // nothing.
    void FormActivated(TForm* form);
    void FormHidden(TForm* form);
    // The program shows the form: its failures are reported anew.
    void FormShown(TForm* form);
    // A file has been read in full: its next failure is reported again.
    void FileRead(const Text& fileName);

private:
    // What tells one failure from another: the form whose handler failed, the
    // file it failed on (empty for none) and the message. Why it failed is
    // shown, but does not make it another failure.
    struct Failure {
        TForm* form = nullptr;
        Text fileName;
        Text message;
        Text reason;
    };

    void AddForm(std::unique_ptr<TForm> form);
    void Report(const Failure& failure);
    void ShowErrorBox(TForm* form, const Failure& failure);
    void FollowAppearance();

    // The title of the error boxes.
    QString title;
    std::vector<std::unique_ptr<TForm>> forms;
    TForm* activeForm = nullptr;
    bool errorBoxOpen = false;
    // The failures reported and lasting since.
    std::vector<Failure> reported;
    TDesktopSettings* settings;
};

// The one application object, set while it exists.
extern TApplication* Application;

// The text of an error box: the message, with a full stop added when its last
// character sorts after the full stop.
Text ErrorBoxText(const Text& message);

// The line below it: the file the failure was met on, and why, each where it
// is known, the reason with a full stop added as the message gets one. File
// names and the system's words are in the encoding of the locale.
QString ErrorBoxDetail(const Text& fileName, const Text& reason);
