#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A validating reader of Windows bitmap (BMP) files that reads what the part
// to be shown needs. Of a picture without compression, bit-field pixels
// included, it reads the headers, the palette and, at their offsets, the bytes
// of the rows and columns that are shown; of the rest it checks only that the
// source is as long as the headers announce. A run-length encoded picture is
// read through to the end of its codes and checked whole, as only walking all
// its runs tells whether it is sound. Memory stays bounded by the part shown
// and a fixed buffer, whatever the file's headers claim.
// A source that changes after its size was taken gives a sound answer all the
// same: a read that comes up short is a read error, and a picture is made only
// of bytes that were read.
// The reader shares no state between calls: calls on several threads at once,
// each with a source of its own, do not disturb one another.
//
// Read: core (12-byte, OS/2 1.x) headers; the Windows headers of 40, 52, 56,
// 108 and 124 bytes; the OS/2 2.x header of 64 bytes and its prefixes that end
// on a field, of 16, 20, 24, 28, 32, 36, 42, 44, 46, 48 and 60 bytes (the
// fields left out read as zero; 40, 52 and 56 bytes read as Windows headers).
// 1, 2, 4, 8, 16, 24 and 32 bits a pixel (16 and 32 not in core headers);
// uncompressed, RLE8, RLE4, in OS/2 2.x headers RLE24, and in Windows headers
// bit-field pixels, with or without an alpha mask; bottom-up and top-down rows.
// Palettes: entries of three bytes in core headers, four in the others. One
// shorter than the bit depth allows leaves the indices past it black; of a
// longer one the first 2^bits entries are used and the rest passed over. Either
// way no more entries are read than fit before the pixels.
// Colours of 16 and 32 bits: each channel of n bits, 1 ≤ n ≤ 32, is scaled to
// round(v × 255 / (2ⁿ − 1)), so that 0 stays 0 and its largest value is 255; an
// empty mask makes the channel 0. Without bit fields, 16 bits are 5-5-5 and 32
// bits 8-8-8.
// Refused as not valid: other header sizes and bit depths, 64 bits among them;
// JPEG, PNG and other compressions, and in OS/2 2.x headers compression 3
// (Huffman 1D); compressions that do not fit the bit depth; top-down RLE; colour
// masks that are not one run of bits within the pixel; RLE that draws outside
// the picture; and pictures wider or higher than MaxBitmapSide or with more than
// MaxBitmapPixels pixels. Alpha is ignored, its mask too: pictures are opaque.

// The compressions a bitmap's header names that this reader knows of, by
// their meaning in Windows headers, but for 4: RLE24 in OS/2 2.x headers and
// JPEG, which is not read, in Windows ones. In OS/2 2.x headers 3 is Huffman
// 1D, which is not read either, and 5 is not known.
enum class BitmapCompression : std::uint32_t {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    BitFields = 3,
    Rle24 = 4,
    Png = 5, // not read
    AlphaBitFields = 6,
};

// Where the fields read sit, in bytes from the start of the file: the file
// header's, then the bitmap header's, which follows it and starts with its
// own size.
namespace BitmapField {
inline constexpr std::size_t Signature = 0; // "BM"
inline constexpr std::size_t PixelOffset = 10; // where the pixels start, 32 bits
inline constexpr std::size_t HeaderSize = 14; // the bitmap header's size, 32 bits
// In a core header, 16 bits each.
inline constexpr std::size_t CoreWidth = 18;
inline constexpr std::size_t CoreHeight = 20;
inline constexpr std::size_t CorePlanes = 22;
inline constexpr std::size_t CoreBitCount = 24;
// In the Windows and OS/2 2.x headers: the sizes, the compression and the
// number of colours used are of 32 bits, the planes and the bit count of 16.
inline constexpr std::size_t Width = 18;
inline constexpr std::size_t Height = 22;
inline constexpr std::size_t Planes = 26;
inline constexpr std::size_t BitCount = 28;
inline constexpr std::size_t Compression = 30;
inline constexpr std::size_t ColorsUsed = 46;
// The red, green and blue masks, 32 bits each: in Windows headers of 52 bytes
// and more, and after a 40-byte Windows header with bit fields. Alpha's mask
// follows them in headers of 56 bytes and more, and after a 40-byte header with
// alpha bit fields.
inline constexpr std::size_t Masks = 54;
} // namespace BitmapField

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
    // Why, in plain words, for an error; empty without one. A file that did not
    // open has the system's words for it, or the kind of file it is when it is
    // not a regular one; one cut short, how far it got against what its headers
    // announce; one not valid, the check it failed. One sentence, without its
    // full stop.
    std::string Reason;
    Bitmap Picture;
};

// Where the bytes of a bitmap come from: a source of a known size, read at
// any offset.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The size when the source was opened; it may change afterwards.
    virtual std::uint64_t Size() const = 0;
    // Reads up to count bytes from the offset on; fewer only at the end or on
    // an error, none past the end.
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) = 0;
};

// Decodes the top-left visibleWidth × visibleHeight pixels of a bitmap.
BitmapResult DecodeBitmap(
    ByteSource& source, std::int32_t visibleWidth, std::int32_t visibleHeight);

// Opens the file afresh, without blocking and only when it is a regular file,
// then decodes it.
BitmapResult LoadBitmapFile(
    const char* path, std::int32_t visibleWidth, std::int32_t visibleHeight);
