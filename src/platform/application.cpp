#include "application.h"

#include "accessibility.h"
#include "errors.h"
#include "forms.h"
#include "motionsetting.h"
#include "x11.h"

#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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

// Qt reads the settings of its window system as the application object starts,
// so they are made before it is handed its arguments.
int& BeforeQtStarts(int& argumentCount)
{
    SendX11PixelsDownTheConnection();
    return argumentCount;
}

// Qt keeps argc and argv for the application's lifetime.
char** Arguments(const char* programPath)
{
    static char* arguments[] = { nullptr, nullptr };
    arguments[0] = const_cast<char*>(programPath);
    return arguments;
}

QString TitleOf(const char* programPath)
{
    const QByteArray path(programPath ? programPath : "");
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype stop = name.indexOf('.');
    return QFile::decodeName(stop < 0 ? name : name.left(stop));
}

// Qt ends a program that can reach no display with a core dump, after warnings
// of its own and advice to reinstall. While the application object starts,
// Qt's messages are held back instead: should it fail, one line says what is
// missing and the process exits with status 1; once it has started, the
// messages held go out as Qt would have written them.
class StartingMessages {
public:
    static void Hold(const char* programPath)
    {
        programName = TitleOf(programPath).toLocal8Bit();
        previous = qInstallMessageHandler(Handle);
    }

    static void Release()
    {
        qInstallMessageHandler(previous);
        const std::lock_guard lock(mutex);
        for (const Held& held : HeldMessages()) {
            const QMessageLogContext context(held.file.constData(), held.line,
                held.function.constData(), held.category.constData());
            previous(held.type, context, held.message);
        }
        HeldMessages().clear();
    }

private:
    struct Held {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString message;
    };

    static std::vector<Held>& HeldMessages()
    {
        static std::vector<Held> held;
        return held;
    }

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s: no display to show windows on: %s\n", programName.constData(),
                WhatIsMissing().constData());
            std::fflush(stderr);
            std::_Exit(1);
        }
        const std::lock_guard lock(mutex);
        HeldMessages().push_back(
            { type, context.file, context.line, context.function, context.category, message });
    }

    // The variables that choose the display, as they stand.
    static QByteArray WhatIsMissing()
    {
        const QByteArray x11 = qgetenv("DISPLAY");
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        QByteArray said = x11.isEmpty() && wayland.isEmpty()
            ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
            : "cannot reach " + (x11.isEmpty() ? "" : "DISPLAY=\"" + x11 + '"')
                + (x11.isEmpty() || wayland.isEmpty() ? "" : " or ")
                + (wayland.isEmpty() ? "" : "WAYLAND_DISPLAY=\"" + wayland + '"');
        if (const QByteArray platform = qgetenv("QT_QPA_PLATFORM"); !platform.isEmpty())
            said += " (QT_QPA_PLATFORM=\"" + platform + "\")";
        return said;
    }

    static inline QtMessageHandler previous = nullptr;
    static inline QByteArray programName;
    static inline std::mutex mutex;
};

const char* HoldingQtMessages(const char* programPath)
{
    StartingMessages::Hold(programPath);
    return programPath;
}

} // namespace

Text ErrorBoxText(const Text& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

TApplication::TApplication(const char* programPath)
    : QApplication(BeforeQtStarts(ArgumentCount()), Arguments(HoldingQtMessages(programPath)))
    , title(TitleOf(programPath))
    , motion(new TMotionSetting(this))
{
    StartingMessages::Release();
    Application = this;
    InstallAccessibleInterfaces();
    // Only the main form's closing ends the program.
    setQuitOnLastWindowClosed(false);
    // The desktop entry is named after the program: docks and Wayland
    // compositors find its name and icon through this.
    setDesktopFileName(title);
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
