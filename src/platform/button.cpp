#include "button.h"

#include "palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>

TButton::TButton(TForm* owner, const TButtonDescription& description)
    : QPushButton(ToQString(description.Caption))
    , OnClick(description.OnClick)
{
    PlaceControl(this, owner, description.Bounds);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] { Dispatch(this, OnClick); });
    owner->AddTabStop(this, description.TabOrder);
    if (description.Cancel) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), owner);
        escape->setAutoRepeat(false);
        connect(escape, &QShortcut::activated, this, &TButton::click);
    }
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

void TButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    DrawContrastFrame(painter, palette(), QPalette::ButtonText, rect(), hasFocus() ? 2 : 1);
}
