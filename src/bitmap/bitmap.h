#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A validating, streaming reader of Windows bitmap (BMP) files. It reads a
// bitmap through to the end of its pixel data, checks all of it, and keeps
// only the pixels of the part that is to be shown: memory stays bounded by that
// part and a fixed buffer, whatever the file's headers claim.
//
// Read: core (12-byte, OS/2 1.x) headers and the Windows headers of 40, 52, 56,
// 108 and 124 bytes; 1, 4, 8, 16, 24 and 32 bits a pixel; uncompressed,
// RLE8, RLE4 and bit-field pixels; bottom-up and top-down rows; palettes shorter
// than the bit depth allows (indices past the palette are black).
// Refused as not valid: OS/2 2.x and other header sizes, JPEG, PNG and other
// compressions, compressions that do not fit the bit depth, top-down RLE,
// colour masks that are not one run of bits within the pixel, RLE that draws
// outside the picture, and pictures wider or higher than MaxBitmapSide or with
// more than MaxBitmapPixels pixels. Alpha is ignored: pictures are opaque.

inline constexpr std::int64_t MaxBitmapSide = 32768;
inline constexpr std::int64_t MaxBitmapPixels = std::int64_t { 1 } << 26;

enum class BitmapError {
    None,
    CannotOpen, // missing, unreadable, or not a regular file
    NotValid, // not a bitmap this reader accepts
    ReadError, // the file ends before the bitmap it announces is complete
};

struct Bitmap {
    // The whole picture's size.
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The part that was decoded: its top-left corner, at most the size asked for.
    std::int32_t VisibleWidth = 0;
    std::int32_t VisibleHeight = 0;
    // 0xffRRGGBB, VisibleWidth a row, the top row first.
    std::vector<std::uint32_t> Pixels;
};

struct BitmapResult {
    BitmapError Error = BitmapError::None;
    Bitmap Picture;
};

// Where the bytes of a bitmap come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to count bytes; fewer only at the end or on an error.
    virtual std::size_t Read(std::uint8_t* into, std::size_t count) = 0;
};

// Decodes the top-left visibleWidth × visibleHeight pixels of a bitmap.
BitmapResult DecodeBitmap(
    ByteSource& source, std::int32_t visibleWidth, std::int32_t visibleHeight);

// Opens the file afresh, without blocking and only when it is a regular file,
// then decodes it.
BitmapResult LoadBitmapFile(
    const char* path, std::int32_t visibleWidth, std::int32_t visibleHeight);
