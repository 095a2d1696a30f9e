#include "image.h"

#include <QPainter>

TImage::TImage(TForm* owner, const TImageDescription& description)
    : owner(owner)
    , motion(description.Motion)
{
    PlaceControl(this, owner, description.Bounds);
    setAccessibleName(ToQString(description.AccessibleName));
}

bool TImage::HoldsStill() const
{
    return owner->HoldsStill(motion);
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture.Graphic().isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture.Graphic());
}
