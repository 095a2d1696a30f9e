#pragma once

#include "startup.h"
#include "text.h"
#include "vocabulary.h"

#include <QApplication>
#include <concepts>
#include <exception>
#include <memory>
#include <vector>

class TForm;
class TDesktopSettings;
class TErrorBox;
class TSessionBus;

// The program's application object: it owns the forms, runs the event loop,
// knows which of its forms is the active one, and hands every error that
// leaves an event handler to its error box. Its windows carry the icon linked
// into the program as the resource ":/MainIcon.svg", and the desktop entry it
// names for the desktop is the program's title. It reads the desktop's settings:
// its decorative components follow the wish for reduced motion, and the
// application's palette follows the colour scheme, the contrast and the style,
// live.
class TApplication : private TStartup, public QApplication {
public:
    // Qt sees the program's path and, of the arguments, only its own options:
    // the program takes no others. When Qt cannot start, one line on standard
    // error says why and the process exits with status 1.
    explicit TApplication(const char* programPath, int argc = 0, char* const argv[] = nullptr);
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
    // The desktop's settings, which the components' motion and the palette follow.
    TDesktopSettings* Settings() const { return settings; }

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Calls an event handler of a form or of a component on it, which reach
    // it through TForm::Dispatch alone. An exception that leaves it is handed,
    // as a failure of that form, to the error box (errorbox.h), which reports
    // it by its rules; nothing else catches what handlers throw.
    friend class TForm;
    void Dispatch(TForm* form, const TNotifyEvent& handler);

    void AddForm(std::unique_ptr<TForm> form);
    void FollowAppearance();

    std::vector<std::unique_ptr<TForm>> forms;
    TForm* activeForm = nullptr;
    // Made before the settings, which it is handed to.
    TSessionBus* sessionBus;
    TDesktopSettings* settings;
    TErrorBox* errorBox;
};

// The one application object, set while it exists.
extern TApplication* Application;
