#include "errorbox.h"

#include "forms.h"
#include "x11.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>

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

TErrorBox::TErrorBox(QString title, QObject* owner)
    : QObject(owner)
    , title(std::move(title))
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { everActive |= state == Qt::ApplicationActive; });
}

void TErrorBox::FormShown(TForm* form)
{
    std::erase_if(reported, [form](const TFailure& failure) { return failure.Form == form; });
}

void TErrorBox::FileRead(const Text& fileName)
{
    std::erase_if(reported, [&](const TFailure& failure) { return failure.FileName == fileName; });
}

// A failure counts as told once its box is on its way: a file read meanwhile
// ends it, so that failing again after that is reported again.
void TErrorBox::Report(const TFailure& failure)
{
    const auto same = [&](const TFailure& told) {
        return told.Form == failure.Form && told.FileName == failure.FileName
            && told.Message == failure.Message;
    };
    if (open || std::ranges::any_of(reported, same))
        return;
    reported.push_back(failure);
    open = true;
    QTimer::singleShot(0, this, [this, owner = QPointer<TForm>(failure.Form), failure] {
        Show(owner, failure);
        open = false;
    });
}

// A box that opens while the user is in another program waits until the
// program is active again, and meanwhile the program asks for the user's
// attention. On Wayland any window that opens takes the keyboard; on X11 a box
// modal to a form can be kept from the keyboard, but Qt 6.4 marks it the
// active window with its default button focused all the same, which screen
// readers announce while the keys go to the other program. A program that was
// never active (a compositor without a keyboard gives none the keyboard) takes
// it from no one. Whether the box may show: not when the program ends
// meanwhile, as ending the application's event loop ends this one too.
bool TErrorBox::WaitForTheUser(QWidget* owner)
{
    if (!everActive)
        return true;
    QWidget* attention = owner;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!attention && window->isVisible())
            attention = window;
    if (attention)
        QApplication::alert(attention);
    QEventLoop waiting;
    connect(qApp, &QGuiApplication::applicationStateChanged, &waiting,
        [&waiting](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                waiting.quit();
        });
    waiting.exec();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// A box belongs to the form whose handler failed: it stays above that form and
// blocks it alone. For a hidden form the box blocks nothing, and says so: it is
// a window of its own, neither modal nor transient for another window, which
// the window manager lets go like any other; a window manager does not tie a
// box to a window it was not managing when the box appeared, so the form, shown
// again, could cover a box that blocked it. The box runs an event loop of its
// own, as QDialog::exec would, which would also make every box modal; ending
// the application's event loop ends this one too.
//
// The file and the reason are the box's informative text, which assistive
// tools read with the message.
//
// A program that was never active opens its box without taking the keyboard,
// and asks for attention, which a taskbar shows: a modal box through its form,
// as a taskbar lists the form and not the box, and window managers drop the
// request of a box modal to another window.
void TErrorBox::Show(TForm* form, const TFailure& failure)
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive
        && !WaitForTheUser(form && form->isVisible() ? form : nullptr))
        return;
    // The form may have been hidden while the box waited.
    QWidget* owner = form && form->isVisible() ? form : nullptr;
    QMessageBox box(QMessageBox::Critical, title, ToQString(ErrorBoxText(failure.Message)),
        QMessageBox::Ok, owner);
    box.setInformativeText(ErrorBoxDetail(failure.FileName, failure.Reason));
    box.setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    if (!owner)
        box.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QEventLoop loop;
    connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        box.show();
    else
        ShowWithoutTakingFocus(&box, owner ? owner : &box);
    loop.exec(QEventLoop::DialogExec);
}
