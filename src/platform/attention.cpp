// Asks for the user's attention, and shows a window without taking the keyboard.

#include "attention.h"

#include "wayland.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace {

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

void AskForAttention(QWidget* window)
{
    if (!AskWaylandForAttention(window->windowHandle()))
        QApplication::alert(window);
}

// A window shown without activating tells the window manager a user time of 0.
// Qt 6.4 asks the window manager to activate a modal window as it maps it all
// the same; openbox and xfwm4 both grant that, but to a window that takes no
// keyboard they give none, so the window takes none until it is on the screen.
void ShowWithoutTakingFocus(QWidget* window, QWidget* attention)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    window->show();
    new WhenOnScreen(window->windowHandle(), [window, attention] {
        window->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        AskForAttention(attention);
    });
}
