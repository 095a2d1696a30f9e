#include "picture.h"

#include "application.h"
#include "bitmap.h"
#include "errors.h"

#include <QPainter>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// The file a relative name stands for now: the same name read from another
// working directory is another file. Without a working directory (it was
// removed) the name stands for itself.
Text ResolvedName(const Text& fileName)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return error ? fileName : path.string();
}

} // namespace

void TPicture::LoadFromFile(const Text& fileName)
{
    const Text file = ResolvedName(fileName);
    // Only what the area can show is decoded, in device pixels.
    const qreal ratio = image.devicePixelRatioF();
    const auto shownWidth = static_cast<std::int32_t>(std::ceil(image.width() * ratio));
    const auto shownHeight = static_cast<std::int32_t>(std::ceil(image.height() * ratio));
    BitmapResult result = LoadBitmapFile(fileName.c_str(), shownWidth, shownHeight);
    switch (result.Error) {
    case BitmapError::None:
        break;
    case BitmapError::CannotOpen:
        throw EFOpenError("Cannot open file " + fileName, file, result.Reason);
    case BitmapError::NotValid:
        throw EInvalidGraphic("Bitmap image is not valid", file, result.Reason);
    case BitmapError::ReadError:
        throw EReadError("Stream read error", file, result.Reason);
    }
    // Held still, the picture on show stays; the file counts as read all the same.
    if (!image.HoldsStill() || graphic.isNull()) {
        const Bitmap& bitmap = result.Picture;
        QImage decoded(bitmap.VisibleWidth, bitmap.VisibleHeight, QImage::Format_RGB32);
        for (std::int32_t y = 0; y < bitmap.VisibleHeight; ++y)
            std::memcpy(decoded.scanLine(y),
                bitmap.Pixels.data() + std::size_t(y) * bitmap.VisibleWidth,
                std::size_t(bitmap.VisibleWidth) * 4);
        decoded.setDevicePixelRatio(ratio);
        graphic = std::move(decoded);
        shownFile = fileName;
        shownSize = QSize(bitmap.Width, bitmap.Height);
        image.update();
    }
    Application->FileRead(file);
}

QString TPicture::Description() const
{
    if (graphic.isNull())
        return {};
    return QString("%1, %2 by %3 pixels")
        .arg(ToQString(shownFile))
        .arg(shownSize.width())
        .arg(shownSize.height());
}

TImage::TImage(TForm* owner, const TImageDescription& description)
    : motion(description.Motion)
{
    PlaceControl(this, owner, description.Bounds);
    setAccessibleName(ToQString(description.AccessibleName));
}

bool TImage::HoldsStill() const
{
    return HeldStill(motion);
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture.Graphic().isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture.Graphic());
}
