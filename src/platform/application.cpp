#include "application.h"

#include "accessibility.h"
#include "desktopsettings.h"
#include "errorbox.h"
#include "errors.h"
#include "forms.h"
#include "sessionbus.h"

#include <QFile>
#include <QIcon>

TApplication* Application = nullptr;

namespace {

// A program that links in a picture under this resource name gets it as the
// icon of all its windows, whatever the desktop's icon theme holds.
const char* const MainIconResource = ":/MainIcon.svg";

} // namespace

TApplication::TApplication(const char* programPath, int argc, char* const argv[])
    : TStartup(programPath, argc, argv)
    , QApplication(qtArgumentCount, qtArguments.data())
    , sessionBus(new TSessionBus(busHandoff, TitleOf(programPath), this))
    , settings(new TDesktopSettings(sessionBus, this))
    , errorBox(new TErrorBox(TitleOf(programPath), this))
{
    Started();
    Application = this;
    InstallAccessibleInterfaces();
    // Only the main form's closing ends the program.
    setQuitOnLastWindowClosed(false);
    // The desktop entry is named after the program: docks and Wayland
    // compositors find its name and icon through this.
    setDesktopFileName(TitleOf(programPath));
    if (QFile::exists(MainIconResource))
        setWindowIcon(QIcon(MainIconResource));
    connect(settings, &TDesktopSettings::AppearanceChanged, this, [this] { FollowAppearance(); });
    FollowAppearance();
}

// A new style, which the main form hears of, brings a palette of its own.
bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::StyleChange && watched == MainForm())
        FollowAppearance();
    return QApplication::eventFilter(watched, event);
}

// The palette the style gives, with or without a platform theme, shows once
// the program's own is taken back: that is what a dark scheme leaves be when
// it is dark already, once every text in it reads.
void TApplication::FollowAppearance()
{
    setPalette(QPalette());
    const QPalette own = palette();
    const QPalette desktop = DesktopPalette(own, settings->ColorScheme(), settings->Contrast());
    if (desktop != own)
        setPalette(desktop);
}

// The forms go last created first, so that the main form, the first, stays in
// place and still the main form while the others go: a form hidden as it goes
// asks FormHidden about the main form.
TApplication::~TApplication()
{
    activeForm = nullptr;
    while (!forms.empty())
        forms.pop_back();
    Application = nullptr;
}

void TApplication::AddForm(std::unique_ptr<TForm> form)
{
    form->installEventFilter(this);
    forms.push_back(std::move(form));
}

void TApplication::Run()
{
    if (TForm* form = MainForm())
        form->Show();
    exec();
}

// Ends every running event loop, an open error box's included, without asking
// the windows to close.
void TApplication::Terminate()
{
    exit(0);
}

void TApplication::FormActivated(TForm* form)
{
    if (form == activeForm)
        return;
    activeForm = form;
    if (!form->HoldsStill())
        form->Dispatch(form->OnActivate);
}

void TApplication::FormHidden(TForm* form)
{
    TForm* main = MainForm();
    if (form != activeForm || form == main || !main || !main->isVisible())
        return;
    main->activateWindow();
    FormActivated(main);
}

void TApplication::Dispatch(TForm* form, const TNotifyEvent& handler)
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const Exception& error) {
        errorBox->Report({ form, error.FileName(), error.what(), error.Reason() });
    } catch (const std::exception& error) {
        errorBox->Report({ form, {}, error.what() });
    } catch (...) {
        errorBox->Report({ form, {}, "Unknown error" });
    }
}

void TApplication::FormShown(TForm* form)
{
    errorBox->FormShown(form);
}

void TApplication::FileRead(const Text& fileName)
{
    errorBox->FileRead(fileName);
}
