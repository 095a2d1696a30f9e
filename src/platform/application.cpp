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
#include <QWindow>
#include <algorithm>

TApplication* Application = nullptr;

namespace {

// A program that links in a picture under this resource name gets it as the
// icon of all its windows, whatever the desktop's icon theme holds.
const char* const MainIconResource = ":/MainIcon.svg";

// Calls an action once, when the window is first exposed: by then the window
// manager manages it, and every request Qt made of it on the way is sent.
class WhenOnScreen : public QObject {
public:
    WhenOnScreen(QWindow* window, std::function<void()> action)
        : QObject(window)
        , action(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            action();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> action;
};

} // namespace

Text ErrorBoxText(const Text& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

QString ErrorBoxDetail(const Text& fileName, const Text& reason)
{
    const QString why = QString::fromLocal8Bit(ErrorBoxText(reason));
    if (fileName.empty())
        return why;
    const QString file = QFile::decodeName(fileName.c_str());
    return why.isEmpty() ? file : file + ": " + why;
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
        Report({ form, error.FileName(), error.what(), error.Reason() });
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
    QTimer::singleShot(0, this, [this, owner = QPointer<TForm>(failure.form), failure] {
        ShowErrorBox(owner, failure);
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
//
// The file and the reason are the box's informative text, which assistive
// tools read with the message.
//
// When none of the program's windows is active, the user is at work in another
// program, which keeps the keyboard: the box opens without activating, which Qt
// tells the window manager as a user time of 0, and asks for attention instead,
// which a taskbar shows; Alt+Tab or a click gives it the keyboard. A modal box
// asks it through its form, as a taskbar lists the form and not the box, and
// window managers drop the request of a box modal to another window. Qt asks
// the window manager to activate a modal window as it maps, whatever it was
// told; openbox and xfwm4 both grant that, but to a window that takes no
// keyboard they give none, so the box takes none until it is on the screen.
void TApplication::ShowErrorBox(TForm* form, const Failure& failure)
{
    QWidget* owner = form && form->isVisible() ? form : nullptr;
    QMessageBox box(QMessageBox::Critical, title, ToQString(ErrorBoxText(failure.message)),
        QMessageBox::Ok, owner);
    box.setInformativeText(ErrorBoxDetail(failure.fileName, failure.reason));
    box.setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    if (!owner)
        box.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const bool elsewhere = applicationState() != Qt::ApplicationActive;
    box.setAttribute(Qt::WA_ShowWithoutActivating, elsewhere);
    box.setWindowFlag(Qt::WindowDoesNotAcceptFocus, elsewhere);
    QEventLoop loop;
    connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    if (elsewhere)
        new WhenOnScreen(box.windowHandle(), [&box, owner] {
            box.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
            alert(owner ? owner : &box);
        });
    loop.exec(QEventLoop::DialogExec);
}
