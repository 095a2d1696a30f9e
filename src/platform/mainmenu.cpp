#include "mainmenu.h"

#include <QApplication>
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
    , owner(owner)
{
    owner->setMenuBar(this);
    FollowStyle();
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), owner);
    connect(f10, &QShortcut::activated, this, &TMainMenu::TapAlt);
}

// A drop-down takes the tap of Alt from its style, as the bar does, so it is
// given the bar's; F10 there is watched for, as the window's shortcut does not
// reach another window.
QMenu* TMainMenu::AddDropDown(const QString& caption)
{
    QMenu* dropDown = addMenu(caption);
    dropDown->setStyle(markStyle);
    dropDown->installEventFilter(this);
    return dropDown;
}

// The bar draws in a style of the application's kind of its own, which the
// proxy owns, made afresh when the application's changes.
void TMainMenu::FollowStyle()
{
    QStyle* previous = markStyle;
    markStyle = new KeyboardMarkStyle(QStyleFactory::create(QApplication::style()->name()));
    markStyle->setParent(this);
    setStyle(markStyle);
    for (QMenu* dropDown : findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        dropDown->setStyle(markStyle);
    delete previous;
}

// Qt's menu bar watches its window; the window hears of a new application
// style, which the bar, with a style of its own, does not.
bool TMainMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::StyleChange)
        FollowStyle();
    if (auto* dropDown = qobject_cast<QMenu*>(watched);
        dropDown && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            TapAltIn(dropDown);
            return true;
        }
    }
    return QMenuBar::eventFilter(watched, event);
}

// Qt's menu bar enters and leaves its keyboard mode on a tap of Alt alone, and
// offers no call for it, so F10 hands it the events of such a tap, made as the
// window system makes them: each with the modifiers held before its key.
// Checked against Qt 6.4: QMenuBar has installed itself as its window's event
// filter, and takes a ShortcutOverride of Alt followed by Alt's release, with
// no key between, as the tap; the F10 rows of the main window's keyboard tests
// fail when it does not.
void TMainMenu::TapAlt()
{
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window(), &release);
}

// An open drop-down has the keyboard, and takes a tap of Alt as its own keys:
// with the bar's style it closes, and the bar leaves its keyboard mode.
void TMainMenu::TapAltIn(QMenu* dropDown)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(dropDown, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(dropDown, &release);
}
