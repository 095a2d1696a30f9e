#include "menu.h"

#include "application.h"

#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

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
