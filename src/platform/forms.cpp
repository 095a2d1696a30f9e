#include "forms.h"

#include "application.h"
#include "memo.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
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
    FollowMotion(motion, this, [this] { MotionChanged(); });
}

// Held still, the form shows what it types whole: the texts assistive tools
// read all along.
void TForm::MotionChanged()
{
    if (!HoldsStill()) {
        SetCaption(" ");
        Application->Dispatch(this, OnActivate);
        return;
    }
    if (!accessibleName().isEmpty())
        SetCaption(ToText(accessibleName()));
    for (QObject* child : client->children())
        if (auto* memo = dynamic_cast<TMemo*>(child); memo && !memo->Reading().Text().isEmpty())
            memo->SetText(ToText(memo->Reading().Text()));
}

// The caption of the main window changes ten times a second. Each change writes
// two title properties, and the X server would tell this program of each
// write, waking it twice more for nothing it needs to know.
void TForm::SetCaption(const Text& caption)
{
    captionWrites.Run(windowHandle(), [&] { setWindowTitle(ToQString(caption)); });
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

TButton::TButton(TForm* owner, const TButtonDescription& description)
    : QPushButton(ToQString(description.Caption))
    , OnClick(description.OnClick)
{
    PlaceControl(this, owner, description.Bounds);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this,
        [this] { Application->Dispatch(FormOf(this), OnClick); });
    owner->AddTabStop(this, description.TabOrder);
}

// A button's own keys press it as soon as they go down, as Qt's buttons in a
// dialog do; Space stays Qt's, which presses on release.
void TButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat())
        click();
}

namespace {

// Qt's own style marks a menu bar item only while its drop-down is open. An
// item chosen from the keyboard, while the bar has the focus, is marked the
// same way: otherwise a tap of Alt or F10 would show nothing. Qt's menu bar
// takes the tap of Alt, and its keyboard mode, only from styles that say they
// offer it, and styles made for other desktops (Adwaita) say they do not.
class KeyboardMarkStyle : public QProxyStyle {
public:
    explicit KeyboardMarkStyle(QStyle* base)
        : QProxyStyle(base)
    { }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return true;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && widget && widget->hasFocus()
            && (item->state & State_Selected)) {
            QStyleOptionMenuItem marked = *item;
            marked.state |= State_Sunken;
            QProxyStyle::drawControl(element, &marked, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

TMainMenu::TMainMenu(TForm* owner)
    : QMenuBar(owner)
{
    owner->setMenuBar(this);
    FollowStyle();
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), owner);
    connect(f10, &QShortcut::activated, this, &TMainMenu::TapAlt);
}

// The bar draws in a style of the application's kind of its own, which the
// proxy owns, made afresh when the application's changes.
void TMainMenu::FollowStyle()
{
    QStyle* previous = markStyle;
    markStyle = new KeyboardMarkStyle(QStyleFactory::create(QApplication::style()->name()));
    markStyle->setParent(this);
    setStyle(markStyle);
    delete previous;
}

// Qt's menu bar watches its window; the window hears of a new application
// style, which the bar, with a style of its own, does not.
bool TMainMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::StyleChange)
        FollowStyle();
    return QMenuBar::eventFilter(watched, event);
}

// Qt's menu bar enters and leaves its keyboard mode on a tap of Alt alone, and
// offers no call for it, so F10 hands it the events of such a tap, made as the
// window system makes them: each with the modifiers held before its key.
void TMainMenu::TapAlt()
{
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window(), &release);
}

TMenuItem::TMenuItem(TMainMenu* menu, const TMenuItemDescription& description)
    : QObject(menu)
    , OnClick(description.OnClick)
    , dropDown(menu->addMenu(ToQString(description.Caption)))
    , action(dropDown->menuAction())
{
    Bind();
}

TMenuItem::TMenuItem(TMenuItem* parent, const TMenuItemDescription& description)
    : QObject(parent)
    , OnClick(description.OnClick)
    , action(parent->dropDown->addAction(ToQString(description.Caption)))
{
    Bind();
}

void TMenuItem::Bind()
{
    connect(action, &QAction::triggered, this,
        [this] { Application->Dispatch(FormOf(this), OnClick); });
}

TTimer::TTimer(QObject* owner, TTimerDescription description)
    : QObject(owner)
    , OnTimer(std::move(description.OnTimer))
    , interval(description.Interval)
    , enabled(description.Enabled)
    , motion(description.Motion)
{
    timer.setTimerType(Qt::PreciseTimer);
    connect(
        &timer, &QTimer::timeout, this, [this] { Application->Dispatch(FormOf(this), OnTimer); });
    FollowMotion(motion, this, [this] { Update(); });
    Update();
}

void TTimer::SetEnabled(bool enable)
{
    if (enable == enabled)
        return;
    enabled = enable;
    Update();
}

void TTimer::Update()
{
    if (enabled && interval > 0 && !HeldStill(motion))
        timer.start(interval);
    else
        timer.stop();
}
