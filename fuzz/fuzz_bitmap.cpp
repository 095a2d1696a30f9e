// libFuzzer target for the bitmap reader: any bytes, decoded for a small and a
// wide area. The reader must return one of its three errors, with its reason,
// or a picture whose decoded part fits both the area and the picture.

#include "bitmap.h"
#include "memory_source.h"

#include <cstdlib>

namespace {

void Check(const std::string& bytes, std::int32_t width, std::int32_t height)
{
    fixture::MemorySource source(bytes);
    const BitmapResult result = DecodeBitmap(source, width, height);
    if (result.Error != BitmapError::None) {
        if (!result.Picture.Pixels.empty() || result.Reason.empty())
            std::abort();
        return;
    }
    if (!result.Reason.empty())
        std::abort();
    const Bitmap& picture = result.Picture;
    if (picture.Width <= 0 || picture.Height <= 0 || picture.VisibleWidth > width
        || picture.VisibleHeight > height || picture.VisibleWidth > picture.Width
        || picture.VisibleHeight > picture.Height
        || picture.Pixels.size()
            != std::size_t(picture.VisibleWidth) * std::size_t(picture.VisibleHeight))
        std::abort();
    for (std::uint32_t pixel : picture.Pixels)
        if (pixel >> 24 != 0xff)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes, 193, 105);
    Check(bytes, 1000, 3);
    return 0;
}
