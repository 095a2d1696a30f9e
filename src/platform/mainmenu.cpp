#include "mainmenu.h"

#include "palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <algorithm>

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
        if (!item || (element != CE_MenuBarItem && element != CE_MenuItem)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionMenuItem shown = *item;
        if (element == CE_MenuBarItem && widget && widget->hasFocus()
            && (item->state & State_Selected))
            shown.state |= State_Sunken;
        if (TextContrastDrawn(element, shown, widget) < ItemTextContrast)
            WriteReadably(element, shown, widget);
        QProxyStyle::drawControl(element, &shown, painter, widget);
    }

private:
    // What an item's text needs against the ground the style draws it on.
    static constexpr double ItemTextContrast = 4.5;

    QImage Drawn(ControlElement element, QStyleOptionMenuItem item, const QWidget* widget) const
    {
        QImage image(item.rect.size(), QImage::Format_RGB32);
        image.fill(item.palette.color(QPalette::Window));
        item.rect.moveTopLeft({ 0, 0 });
        QPainter painter(&image);
        QProxyStyle::drawControl(element, &item, &painter, widget);
        return image;
    }

    // How far the item's text, as the style draws it, stands out from what
    // the style draws behind it: the item drawn with its text and without,
    // the pixel that changes the most.
    double TextContrastDrawn(
        ControlElement element, const QStyleOptionMenuItem& item, const QWidget* widget) const
    {
        if (item.text.isEmpty() || item.rect.isEmpty())
            return ItemTextContrast;
        QStyleOptionMenuItem bare = item;
        bare.text.clear();
        const QImage with = Drawn(element, item, widget);
        const QImage without = Drawn(element, bare, widget);
        double most = 1;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    most = std::max(
                        most, ContrastRatio(with.pixelColor(x, y), without.pixelColor(x, y)));
        return most;
    }

    // Adwaita draws a highlighted item on a light ground of its own whatever
    // the palette, on which a dark palette's light text does not show, and
    // Adwaita-Dark on a dark one: there the text is written in whichever of the
    // palette's window and window text colours reads better on that ground,
    // or in black or white.
    void WriteReadably(
        ControlElement element, QStyleOptionMenuItem& item, const QWidget* widget) const
    {
        QStyleOptionMenuItem bare = item;
        bare.text.clear();
        const QImage without = Drawn(element, bare, widget);
        const QColor ground = without.pixelColor(without.rect().center());
        QColor ink = item.palette.color(QPalette::WindowText);
        for (const QColor& other :
            { item.palette.color(QPalette::Window), QColor(Qt::black), QColor(Qt::white) })
            if (ContrastRatio(ink, ground) < ItemTextContrast
                && ContrastRatio(other, ground) > ContrastRatio(ink, ground))
                ink = other;
        for (const QPalette::ColorRole role :
            { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText,
                QPalette::BrightText, QPalette::Link })
            item.palette.setColor(role, ink);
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
