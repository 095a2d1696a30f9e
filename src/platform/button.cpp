#include "button.h"

#include "palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>

TButton::TButton(TForm* owner, const TButtonDescription& description)
    : QPushButton(ToQString(description.Caption))
    , OnClick(description.OnClick)
{
    PlaceControl(this, owner, description.Bounds);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this, owner] { owner->Dispatch(OnClick); });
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

namespace {

// The focus ring sits inside the frame the styles draw a button with, two
// pixels wide at most, on the button's face.
constexpr int FocusRingInset = 2;

// The contrast a button's label needs against its face.
constexpr double LabelContrast = 4.5;

// Whether the style draws a button's face from the palette, as Fusion and the
// Windows style do. Adwaita draws its own light face whatever the palette,
// on which a dark palette's light label would not show. Told from the middle
// of a face the style draws.
bool FaceFollowsPalette(
    const QStyle* style, const QStyleOptionButton& option, const QWidget* button)
{
    QImage face(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    face.fill(option.palette.color(QPalette::Window));
    QPainter painter(&face);
    style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, button);
    painter.end();
    return ContrastRatio(
               face.pixelColor(face.rect().center()), option.palette.color(QPalette::ButtonText))
        >= LabelContrast;
}

// A button's style option as Qt fills it for its own painting, taken through
// the protected member it is filled by, for buttons of Qt's making too.
struct ButtonStyleOption : QPushButton {
    static QStyleOptionButton Of(const QPushButton* button)
    {
        QStyleOptionButton option;
        (button->*&ButtonStyleOption::initStyleOption)(&option);
        return option;
    }
};

} // namespace

void TButton::paintEvent(QPaintEvent*)
{
    PaintButton(this);
}

// Where the style would draw a face the label does not show on, the face is
// the palette's, framed in the label's colour, and the style draws the label.
void PaintButton(QPushButton* button)
{
    const QStyleOptionButton option = ButtonStyleOption::Of(button);
    const QStyle* style = button->style();
    const QPalette& palette = button->palette();
    const QRect rect = button->rect();
    QPainter painter(button);
    if (FaceFollowsPalette(style, option, button)) {
        style->drawControl(QStyle::CE_PushButton, &option, &painter, button);
    } else {
        painter.fillRect(rect, palette.button());
        painter.setPen(palette.color(QPalette::ButtonText));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        style->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, button);
    }
    DrawContrastFrame(painter, palette, QPalette::ButtonText, rect);
    if (button->hasFocus())
        DrawFocusRing(painter, palette, QPalette::ButtonText,
            rect.adjusted(FocusRingInset, FocusRingInset, -FocusRingInset, -FocusRingInset));
}
