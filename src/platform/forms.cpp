#include "forms.h"

#include "application.h"
#include "desktopsettings.h"
#include "palette.h"
#include "x11.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace {

QFont FontOf(const TFont& font)
{
    QFont qfont(ToQString(font.Name));
    // Faces the desktop lacks fall back to its sans-serif one.
    qfont.setStyleHint(QFont::SansSerif);
    if (font.Height < 0)
        qfont.setPixelSize(-font.Height);
    else if (font.Height > 0)
        qfont.setPixelSize(font.Height);
    return qfont;
}

// Asks once more for a shown form's activation when the window that was active
// as it showed takes the keyboard back before the user has done anything. Qt
// 6.4 on Wayland asks for a window's activation whenever its focus object
// changes, also when the compositor hands the keyboard back to it from a menu
// that has just closed; on a busy machine that comes after the form was asked
// active, with the same input serial, and the compositor grants the later
// request. A press of a key or a button, the form's activation or its hiding
// ends the watch.
class ActivationKeeper : public QObject {
public:
    ActivationKeeper(QWidget* form, QWidget* from)
        : QObject(form)
        , form(form)
        , from(from)
    {
        qApp->installEventFilter(this);
        // Queued, the request follows the one Qt makes for the window itself.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &ActivationKeeper::FocusMoved,
            Qt::QueuedConnection);
    }

private:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

    void FocusMoved(QWindow* window)
    {
        if (!form->isVisible() || form->isActiveWindow() || !from) {
            deleteLater();
            return;
        }
        if (window && window == from->windowHandle()) {
            form->activateWindow();
            deleteLater();
        }
    }

    QWidget* form;
    QPointer<QWidget> from;
};

} // namespace

TForm::TForm(TFormDescription description)
    : OnActivate(std::move(description.OnActivate))
    , bounds(description.Bounds)
    , color(description.Color)
    , textColor(description.Font.Color)
    , motion(description.Motion)
    , client(new QWidget(this))
{
    SetCaption(description.Caption);
    setAccessibleName(ToQString(description.AccessibleName));
    setAccessibleDescription(ToQString(description.AccessibleDescription));
    setFont(FontOf(description.Font));
    FollowColors();
    client->setAutoFillBackground(true);
    setCentralWidget(client);
    PlaceOnScreen();
    FollowMotion(motion, this, [this] { MotionChanged(); });
}

bool TForm::HoldsStill() const
{
    return HoldsStill(motion);
}

bool TForm::HoldsStill(TMotion motion) const
{
    const TDesktopSettings* settings = Application->Settings();
    return motion == TMotion::Decorative && settings && settings->ReducedMotion();
}

void TForm::FollowMotion(TMotion motion, QObject* context, std::function<void()> follow) const
{
    const TDesktopSettings* settings = Application->Settings();
    if (motion == TMotion::Decorative && settings)
        connect(settings, &TDesktopSettings::MotionChanged, context, std::move(follow));
}

void TForm::Dispatch(const TNotifyEvent& handler)
{
    Application->Dispatch(this, handler);
}

void PlaceControl(QWidget* control, TForm* owner, const TBounds& bounds)
{
    control->setParent(owner->Client());
    control->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

// Held still, the form shows its caption whole: the text assistive tools read
// all along.
void TForm::MotionChanged()
{
    if (!HoldsStill()) {
        SetCaption(" ");
        Dispatch(OnActivate);
        return;
    }
    if (!accessibleName().isEmpty())
        SetCaption(ToText(accessibleName()));
}

void TForm::SetCaption(const Text& caption)
{
    SetWindowTitle(this, ToQString(caption));
}

void TForm::FollowColors()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorOf(color));
    palette.setColor(QPalette::WindowText, ColorOf(textColor));
    setPalette(palette);
}

void TForm::Show()
{
    if (!windowHandle())
        FitFrameAhead();
    Application->FormShown(this);
    if (!focusSet && !tabStops.empty()) {
        tabStops.front().second->setFocus();
        focusSet = true;
    }
    QWidget* active = QApplication::activeWindow();
    show();
    raise();
    activateWindow();
    if (active && active != this)
        new ActivationKeeper(this, active);
    Application->FormActivated(this);
}

void TForm::AddTabStop(QWidget* control, int tabOrder)
{
    auto place = std::upper_bound(tabStops.begin(), tabStops.end(), tabOrder,
        [](int order, const auto& stop) { return order < stop.first; });
    tabStops.insert(place, { tabOrder, control });
    for (std::size_t i = 1; i < tabStops.size(); ++i)
        setTabOrder(tabStops[i - 1].second, tabStops[i].second);
}

bool TForm::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // The window system may report the activation of a form hidden since.
        if (isVisible())
            Application->FormActivated(this);
        break;
    case QEvent::Show:
    case QEvent::Move:
        if (const QWindow* window = windowHandle())
            FitFrame(window->frameMargins());
        break;
    // A new style brings its own palette.
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
        FollowColors();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

// A window larger than the available area is made as large as the area, its
// left and top edges on it: moved alone, it would run off the screen, the
// buttons of its title bar with it. Otherwise each edge is moved in only as
// far as the area needs.
void TForm::PlaceOnScreen()
{
    const QRect available = screen()->availableGeometry();
    bounds.Width = std::min(bounds.Width, available.width());
    bounds.Height = std::min(bounds.Height, available.height());
    const int left
        = std::clamp(bounds.Left, available.x(), available.x() + available.width() - bounds.Width);
    const int top
        = std::clamp(bounds.Top, available.y(), available.y() + available.height() - bounds.Height);
    move(left, top);
    Ask(QSize(bounds.Width, bounds.Height));
    resize(askedSize);
}

// Where the window manager tells a frame's margins ahead, the window is fitted
// before it is first mapped: mapped at the outer size, it could be moved by the
// window manager to fit on the screen, further than it needs once fitted. The
// client area is then placed inside the frame's place, which the window
// manager would otherwise place the frame at. A compositor that draws the
// frame and tells Qt nothing of it (KWin on Wayland) leaves the frame unknown,
// and its title bar comes on top of the client area: there the client area is
// as wide as described and as tall as the controls need, with the margin the
// description keeps at their left below them, as under a frame that is known.
// Where Qt draws the frame itself (on Weston and GNOME Shell), it tells the
// margins as the window is shown, and the fit then makes the described outer
// size.
void TForm::FitFrameAhead()
{
    const QPoint place = pos();
    winId();
    const QMargins margins = FrameMargins(windowHandle());
    if (Fits(margins)) {
        frameFitted = true;
        Ask(ClientSize(margins));
        setGeometry(QRect(place + QPoint(margins.left(), margins.top()), askedSize));
        return;
    }
    // An X11 window manager that tells nothing ahead tells as it frames the
    // window; on Wayland a frame that Qt does not draw is never told.
    const bool toldLater = !QGuiApplication::platformName().startsWith("wayland");
    Ask(HoldingControls(toldLater ? askedSize : QSize(bounds.Width, 0)));
    resize(askedSize);
}

// The described size is the outer one; the window manager tells the frame's
// margins only once it has framed the window, so the client size follows then,
// once a framing. A window shown again reports no margins until it is framed
// again. After the fit the margins change as the window manager maximises the
// window or makes it full screen, and asking for the described size again then
// would end that state: openbox and xfwm4 both take a size asked for as a
// request to restore the window. A window of another size than the one asked
// for, maximised, full screen or resized, has the size the user or the window
// manager gave it, and keeps it.
void TForm::FitFrame(const QMargins& margins)
{
    if (frameFitted || !Fits(margins))
        return;
    frameFitted = true;
    if (size() != askedSize)
        return;
    Ask(ClientSize(margins));
    resize(askedSize);
}

// The least size the form may be made is the one it asks for or, where that is
// larger, the one that holds its controls with the margins the description
// keeps: dragged smaller, it would cut its controls off.
void TForm::Ask(QSize size)
{
    askedSize = size;
    setMinimumSize(size.boundedTo(ControlsSize()));
}

// A window manager's word on its frame is outside input: openbox on a screen of
// one pixel tells a title bar of 1,753,096. A frame is taken only where it
// leaves room of the screen's available area inside it, and is no frame
// otherwise.
bool TForm::Fits(const QMargins& frame) const
{
    const QRect available = screen()->availableGeometry();
    return !frame.isNull() && frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0
        && frame.bottom() >= 0 && frame.left() < available.width() - frame.right()
        && frame.top() < available.height() - frame.bottom();
}

QSize TForm::ClientSize(const QMargins& frame) const
{
    return HoldingControls({ bounds.Width - frame.left() - frame.right(),
        bounds.Height - frame.top() - frame.bottom() });
}

// The outer size was described for a frame of its own platform; a taller
// title bar or wider borders can leave too little of it for the controls
// (GNOME's title bar cuts the main window's Exit button off). There the window
// grows just enough to hold them whole, with the margin the description keeps
// at their left below and beside them too; a frame that leaves them whole, if
// closer to the edge than described, keeps the described size.
QSize TForm::HoldingControls(QSize size) const
{
    const QRect controls = client->childrenRect();
    if (controls.x() + controls.width() > size.width())
        size.setWidth(ControlsSize().width());
    if (MenuHeight() + controls.y() + controls.height() > size.height())
        size.setHeight(ControlsSize().height());
    return size;
}

// The least size that holds the controls whole, with the margin the
// description keeps at their left below and beside them, and the menu bar
// above them; none for a form without controls.
QSize TForm::ControlsSize() const
{
    const QRect controls = client->childrenRect();
    if (controls.isEmpty())
        return { 0, 0 };
    int margin = controls.left();
    for (const QObject* child : client->children())
        if (const auto* control = qobject_cast<const QWidget*>(child))
            margin = std::min(margin, control->x());
    return { controls.x() + controls.width() + margin,
        MenuHeight() + controls.y() + controls.height() + margin };
}

int TForm::MenuHeight() const
{
    const QWidget* menu = menuWidget();
    return menu ? menu->sizeHint().height() : 0;
}

// The active form closed hands the keyboard to the main form while it is still
// on the screen. Hidden first, the window manager would hand it on by its own
// rule: xfwm4 gives it to the window that had it before, another program's
// perhaps, as it unmaps the form, and now and then only after the main form's
// activation, which it then undoes.
void TForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    TForm* main = Application->MainForm();
    if (this == main)
        Application->Terminate();
    else if (this == Application->ActiveForm() && main && main->isVisible())
        main->activateWindow();
}

void TForm::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous()) {
        // Hidden by the program, the window leaves its frame; a minimised one keeps it.
        frameFitted = false;
        Application->FormHidden(this);
    }
}
