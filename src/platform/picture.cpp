#include "picture.h"

#include "bitmap.h"
#include "errors.h"

#include <QPainter>
#include <cmath>
#include <cstring>

void TPicture::LoadFromFile(const Text& fileName)
{
    // Only what the area can show is decoded, in device pixels.
    const qreal ratio = image.devicePixelRatioF();
    const auto shownWidth = static_cast<std::int32_t>(std::ceil(image.width() * ratio));
    const auto shownHeight = static_cast<std::int32_t>(std::ceil(image.height() * ratio));
    BitmapResult result = LoadBitmapFile(fileName.c_str(), shownWidth, shownHeight);
    switch (result.Error) {
    case BitmapError::None:
        break;
    case BitmapError::CannotOpen:
        throw EFOpenError("Cannot open file " + fileName);
    case BitmapError::NotValid:
        throw EInvalidGraphic("Bitmap image is not valid");
    case BitmapError::ReadError:
        throw EReadError("Stream read error");
    }

    const Bitmap& bitmap = result.Picture;
    QImage decoded(bitmap.VisibleWidth, bitmap.VisibleHeight, QImage::Format_RGB32);
    for (std::int32_t y = 0; y < bitmap.VisibleHeight; ++y)
        std::memcpy(decoded.scanLine(y),
            bitmap.Pixels.data() + std::size_t(y) * bitmap.VisibleWidth,
            std::size_t(bitmap.VisibleWidth) * 4);
    decoded.setDevicePixelRatio(ratio);
    graphic = std::move(decoded);
    image.update();
}

TImage::TImage(TForm* owner, const TImageDescription& description)
{
    PlaceControl(this, owner, description.Bounds);
    setAccessibleName(ToQString(description.AccessibleName));
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture.Graphic().isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture.Graphic());
}
