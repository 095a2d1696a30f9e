// Shows the error boxes the reporting rules ask for, each through an event loop
// of its own.

#include "errorbox.h"

#include "attention.h"
#include "button.h"
#include "forms.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Paints the Qt button it watches as the program's own buttons are painted, so
// that its label reads on its face whatever the style draws.
class ButtonPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        PaintButton(static_cast<QPushButton*>(watched));
        return true;
    }
};

// A file name is shown as it is, though it may read as markup. Qt 6.4 shows
// the informative text in a label of its own, whose automatic format the box's
// text format leaves alone: the label is found by its text.
void ShowAsPlainText(QMessageBox& box, const QString& informative)
{
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == informative)
            label->setTextFormat(Qt::PlainText);
}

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

TErrorBox::TErrorBox(QString title, QObject* owner)
    : QObject(owner)
    , title(std::move(title))
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        reporting.Activated();
    connect(
        qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                reporting.Activated();
        });
}

void TErrorBox::FormShown(TForm* form)
{
    reporting.FormShown(form);
}

void TErrorBox::FileRead(const Text& fileName)
{
    reporting.FileRead(fileName);
}

void TErrorBox::Report(const TFailure& failure)
{
    if (!reporting.Report(failure))
        return;
    QTimer::singleShot(0, this, [this, form = QPointer<TForm>(failure.Form), failure] {
        Show(form, failure);
        reporting.BoxClosed();
    });
}

TBoxPlan TErrorBox::Plan(TForm* form) const
{
    std::vector<TForm*> onShow;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = dynamic_cast<TForm*>(window); shown && shown->isVisible())
            onShow.push_back(shown);
    return reporting.Plan(
        form, onShow, QGuiApplication::applicationState() == Qt::ApplicationActive);
}

// Waits until the program is active again, asking meanwhile for the user's
// attention. Whether the box may show: not when the program ends meanwhile, as
// ending the application's event loop ends this one too.
bool TErrorBox::WaitForTheUser(TForm* attention)
{
    if (attention)
        AskForAttention(attention);
    QEventLoop waiting;
    connect(qApp, &QGuiApplication::applicationStateChanged, &waiting,
        [&waiting](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                waiting.quit();
        });
    waiting.exec();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// A box that belongs to a form stays above that form and blocks it alone. A box
// of its own is a window, neither modal nor transient for another window, which
// the window manager lets go like any other; a window manager does not tie a
// box to a window it was not managing when the box appeared, so the form, shown
// again, could cover a box that blocked it. The box runs an event loop of its
// own, as QDialog::exec would, which would also make every box modal; ending
// the application's event loop ends this one too.
//
// The file and the reason are the box's informative text, which assistive
// tools read with the message.
//
// On X11 a box modal to a form can be kept from the keyboard, but Qt 6.4 marks
// it the active window with its default button focused all the same, which
// screen readers announce while the keys go to the other program: so a box
// waits for the user rather than open without the keyboard. A box that opens
// without it asks for attention through its form, as a taskbar lists the form
// and not the box, and window managers drop the request of a box modal to
// another window.
void TErrorBox::Show(TForm* form, const TFailure& failure)
{
    TBoxPlan plan = Plan(form);
    if (plan.Step == TBoxPlan::TStep::WaitForTheUser) {
        if (!WaitForTheUser(plan.Attention))
            return;
        // The form may have been hidden while the box waited.
        plan = Plan(form);
    }
    QMessageBox box(QMessageBox::Critical, title, ToQString(ErrorBoxText(failure.Message)),
        QMessageBox::NoButton, plan.Owner);
    const QString detail = ErrorBoxDetail(failure.FileName, failure.Reason);
    box.setInformativeText(detail);
    ShowAsPlainText(box, detail);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->installEventFilter(new ButtonPainter(ok));
    // In Qt 6.4 setting a message box's modality makes it a dialog anew, with
    // a dialog's default hints and without the fixed size it was made with: a
    // box of its own takes the hints it was made with, whatever Qt does there.
    const Qt::WindowFlags hints = box.windowFlags() & ~Qt::WindowType_Mask;
    box.setWindowModality(plan.Owner ? Qt::WindowModal : Qt::NonModal);
    if (!plan.Owner)
        box.setWindowFlags(hints | Qt::Window);
    QEventLoop loop;
    connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    if (plan.Step == TBoxPlan::TStep::Open)
        box.show();
    else
        ShowWithoutTakingFocus(&box, plan.Attention ? static_cast<QWidget*>(plan.Attention) : &box);
    loop.exec(QEventLoop::DialogExec);
}
