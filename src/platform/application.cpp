#include "application.h"

#include "accessibility.h"
#include "desktopsettings.h"
#include "errors.h"
#include "forms.h"

#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>

TApplication* Application = nullptr;

namespace {

// A program that links in a picture under this resource name gets it as the
// icon of all its windows, whatever the desktop's icon theme holds.
const char* const MainIconResource = ":/MainIcon.svg";

} // namespace

Text ErrorBoxText(const Text& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

TApplication::TApplication(const char* programPath)
    : TStartup(programPath)
    , QApplication(qtArgumentCount, qtArguments)
    , title(TitleOf(programPath))
    , settings(new TDesktopSettings(this))
{
    Started();
    Application = this;
    InstallAccessibleInterfaces();
    // Only the main form's closing ends the program.
    setQuitOnLastWindowClosed(false);
    // The desktop entry is named after the program: docks and Wayland
    // compositors find its name and icon through this.
    setDesktopFileName(title);
    if (QFile::exists(MainIconResource))
        setWindowIcon(QIcon(MainIconResource));
    connect(settings, &TDesktopSettings::AppearanceChanged, this, [this] { FollowAppearance(); });
}

// The palette the style gives, with or without a platform theme, shows once
// the program's own is taken back: that is what a dark scheme leaves be when
// it is dark already.
void TApplication::FollowAppearance()
{
    setPalette(QPalette());
    const QPalette own = palette();
    const QPalette desktop = DesktopPalette(own, settings->ColorScheme(), settings->Contrast());
    if (desktop != own)
        setPalette(desktop);
}

TApplication::~TApplication()
{
    activeForm = nullptr;
    while (!forms.empty())
        forms.pop_back();
    Application = nullptr;
}

void TApplication::AddForm(std::unique_ptr<TForm> form)
{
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
        Dispatch(form, form->OnActivate);
}

void TApplication::FormHidden(TForm* form)
{
    TForm* main = MainForm();
    if (form != activeForm || form == main || !main || !main->isVisible())
        return;
    main->activateWindow();
    FormActivated(main);
}

void TApplication::Dispatch(TForm* form, const std::function<void()>& handler)
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const Exception& error) {
        Report({ form, error.FileName(), error.what() });
    } catch (const std::exception& error) {
        Report({ form, {}, error.what() });
    } catch (...) {
        Report({ form, {}, "Unknown error" });
    }
}

void TApplication::FormShown(TForm* form)
{
    std::erase_if(reported, [form](const Failure& failure) { return failure.form == form; });
}

void TApplication::FileRead(const Text& fileName)
{
    std::erase_if(reported, [&](const Failure& failure) { return failure.fileName == fileName; });
}

// A failure counts as told once its box is on its way: a file read meanwhile
// ends it, so that failing again after that is reported again.
void TApplication::Report(const Failure& failure)
{
    const auto same = [&](const Failure& told) {
        return told.form == failure.form && told.fileName == failure.fileName
            && told.message == failure.message;
    };
    if (errorBoxOpen || std::ranges::any_of(reported, same))
        return;
    reported.push_back(failure);
    errorBoxOpen = true;
    QTimer::singleShot(
        0, this, [this, owner = QPointer<TForm>(failure.form), message = failure.message] {
            ShowErrorBox(owner, message);
            errorBoxOpen = false;
        });
}

// A box belongs to the form whose handler failed: it stays above that form and
// blocks it alone. For a hidden form the box blocks nothing, and says so: it is
// a window of its own, neither modal nor transient for another window, which
// the window manager lets go like any other; a window manager does not tie a
// box to a window it was not managing when the box appeared, so the form, shown
// again, could cover a box that blocked it. The box runs an event loop of its
// own, as QDialog::exec would, which would also make every box modal.
// Terminate ends that loop along with the program's.
void TApplication::ShowErrorBox(TForm* form, const Text& message)
{
    QWidget* owner = form && form->isVisible() ? form : nullptr;
    QMessageBox box(
        QMessageBox::Critical, title, ToQString(ErrorBoxText(message)), QMessageBox::Ok, owner);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    if (!owner)
        box.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QEventLoop loop;
    connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec(QEventLoop::DialogExec);
}
