#include "application.h"

#include "forms.h"
#include "motionsetting.h"

#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

TApplication* Application = nullptr;

namespace {

// A program that links in a picture under this resource name gets it as the
// icon of all its windows, whatever the desktop's icon theme holds.
const char* const MainIconResource = ":/MainIcon.svg";

int& ArgumentCount()
{
    static int count = 1;
    return count;
}

// Qt's X11 windows share their pixels with the X server through shared memory,
// and before painting over pixels the server may still be reading, Qt waits
// for the server's answer to a question asked for the purpose: a round trip on
// every tick that repaints. The program's windows are small and repaint a few
// rows or a small picture at a time, which cost less to send down the
// connection. Qt reads its settings as it starts, so they come first.
int& AfterQtSettings(int& argumentCount)
{
    qputenv("QT_XCB_NO_MITSHM", "1");
    return argumentCount;
}

// Qt keeps argc and argv for the application's lifetime.
char** Arguments(const char* programPath)
{
    static char* arguments[] = { nullptr, nullptr };
    arguments[0] = const_cast<char*>(programPath);
    return arguments;
}

Text TitleOf(const Text& programPath)
{
    Text name = programPath.substr(programPath.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

} // namespace

Text ErrorBoxText(const Text& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

TApplication::TApplication(const char* programPath)
    : QApplication(AfterQtSettings(ArgumentCount()), Arguments(programPath))
    , title(TitleOf(programPath ? programPath : ""))
    , motion(new TMotionSetting(this))
{
    Application = this;
    // Only the main form's closing ends the program.
    setQuitOnLastWindowClosed(false);
    // The desktop entry is named after the program: docks and Wayland
    // compositors find its name and icon through this.
    setDesktopFileName(ToQString(title));
    if (QFile::exists(MainIconResource))
        setWindowIcon(QIcon(MainIconResource));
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
    } catch (const std::exception& error) {
        Report(form, error.what());
    } catch (...) {
        Report(form, "Unknown error");
    }
}

void TApplication::Report(TForm* form, const Text& message)
{
    if (errorBoxOpen)
        return;
    errorBoxOpen = true;
    QTimer::singleShot(0, this, [this, owner = QPointer<TForm>(form), message] {
        ShowErrorBox(owner, message);
        errorBoxOpen = false;
    });
}

// A box belongs to the form whose handler failed: it stays above that form and
// blocks it alone. For a hidden form the box blocks nothing: a window manager
// does not tie a box to a window it was not managing when the box appeared, so
// the form, shown again, could cover a box that blocks it. Terminate ends the
// box's event loop along with the program's.
void TApplication::ShowErrorBox(TForm* form, const Text& message)
{
    QWidget* owner = form && form->isVisible() ? form : nullptr;
    QMessageBox box(QMessageBox::Critical, ToQString(title), ToQString(ErrorBoxText(message)),
        QMessageBox::Ok, owner);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}
