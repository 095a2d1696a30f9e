#include "forms.h"

#include "application.h"

#include <QCloseEvent>
#include <QWindow>
#include <algorithm>

QColor ColorOf(TColor color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clWindowFrame:
        return palette.color(QPalette::Shadow);
    }
    return {};
}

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

} // namespace

TForm* FormOf(const QObject* component)
{
    for (QObject* owner = component ? component->parent() : nullptr; owner; owner = owner->parent())
        if (auto* form = dynamic_cast<TForm*>(owner))
            return form;
    return nullptr;
}

void PlaceControl(QWidget* control, TForm* owner, const TBounds& bounds)
{
    control->setParent(owner->Client());
    control->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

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
    setFont(FontOf(description.Font));
    FollowColors();
    client->setAutoFillBackground(true);
    setCentralWidget(client);
    move(bounds.Left, bounds.Top);
    resize(bounds.Width, bounds.Height);
    FollowMotion(motion, Application->Motion(), this, [this] { MotionChanged(); });
}

bool TForm::HoldsStill() const
{
    return HeldStill(motion, Application->Motion());
}

// Held still, the form shows its caption whole: the text assistive tools read
// all along.
void TForm::MotionChanged()
{
    if (!HoldsStill()) {
        SetCaption(" ");
        Application->Dispatch(this, OnActivate);
        return;
    }
    if (!accessibleName().isEmpty())
        SetCaption(ToText(accessibleName()));
}

void TForm::SetCaption(const Text& caption)
{
    setWindowTitle(ToQString(caption));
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
    Application->FormShown(this);
    if (!focusSet && !tabStops.empty()) {
        tabStops.front().second->setFocus();
        focusSet = true;
    }
    show();
    raise();
    activateWindow();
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
        FitFrame();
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

// The described size is the outer one; the window manager tells the frame's
// margins only once it has framed the window, so the client size follows then.
// A window shown again reports no margins until it is framed again: that is no
// news, and fitting to it would grow the window by its frame on every opening.
void TForm::FitFrame()
{
    const QWindow* window = windowHandle();
    if (!window || window->frameMargins().isNull() || window->frameMargins() == fittedMargins)
        return;
    fittedMargins = window->frameMargins();
    resize(bounds.Width - fittedMargins.left() - fittedMargins.right(),
        bounds.Height - fittedMargins.top() - fittedMargins.bottom());
}

void TForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (this == Application->MainForm())
        Application->Terminate();
}

void TForm::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        Application->FormHidden(this);
}
