#pragma once

#include "text.h"

#include <QApplication>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TForm;
class TMotionSetting;

// The program's application object: it owns the forms, runs the event loop,
// knows which of its forms is the active one, and reports every error that
// leaves an event handler in an error box. Its windows carry the icon linked
// into the program as the resource ":/MainIcon.svg", and the desktop entry it
// names for the desktop is the program's title. It reads the desktop's wish for
// reduced motion, which its decorative components follow.
class TApplication : public QApplication {
public:
    // Qt sees only the program's path: the program takes no arguments.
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
    TMotionSetting* Motion() const { return motion; }

    // Calls an event handler of a form (or of none). An exception that leaves it
    // is reported in an error box, which opens from the event loop once the
    // handler has returned, so that every timer, the failing one included, goes
    // on ticking while the box is open. Only one box is open at a time: failures
    // meanwhile are dropped. The box is modal to the handler's form alone, if
    // that form is on show when the box opens, and to no window otherwise: the
    // other windows stay usable, so the program can always be ended, however
    // often a handler fails.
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

private:
    void AddForm(std::unique_ptr<TForm> form);
    void Report(TForm* form, const Text& message);
    void ShowErrorBox(TForm* form, const Text& message);

    // The program file's name without its folder, cut before its first full
    // stop: the title of the error boxes.
    Text title;
    std::vector<std::unique_ptr<TForm>> forms;
    TForm* activeForm = nullptr;
    bool errorBoxOpen = false;
    TMotionSetting* motion;
};

// The one application object, set while it exists.
extern TApplication* Application;

// The text of an error box: the message, with a full stop added when its last
// character sorts after the full stop.
Text ErrorBoxText(const Text& message);
