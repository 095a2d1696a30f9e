#include "bitmap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Error = BitmapError;
using enum BitmapCompression;

// The file header ends where the bitmap header, and its size, start.
constexpr std::size_t FileHeaderSize = BitmapField::HeaderSize;
constexpr std::size_t BufferSize = std::size_t { 1 } << 20;
// The first read takes a small file whole, and of a larger one as much as
// holds the headers and a palette of 256 colours: the pixels shown may lie far
// from them.
constexpr std::size_t SmallFile = std::size_t { 64 } << 10;
constexpr std::size_t HeadersRead = std::size_t { 4 } << 10;
// Shown rows further apart than this are read one by one: beyond it, reading
// the bytes between them costs more than another call.
constexpr std::uint64_t LargestGapReadThrough = std::uint64_t { 16 } << 10;

std::uint32_t U16(const std::uint8_t* p)
{
    return p[0] | p[1] << 8;
}
std::uint32_t U32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// An opaque 0xffRRGGBB of a colour stored blue first, as palette entries and
// 24-bit pixels are.
std::uint32_t Bgr(const std::uint8_t* p)
{
    return 0xff000000 | p[2] << 16 | p[1] << 8 | p[0];
}

// A count of things in words: "1 byte", "54 bytes".
std::string Count(std::uint64_t count, const char* thing)
{
    return std::to_string(count) + ' ' + thing + (count == 1 ? "" : "s");
}

std::string Hex(std::uint32_t value)
{
    std::array<char, 8> digits {};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
    return "0x" + std::string(digits.data(), end);
}

// Reads a source at any offset through a fixed buffer, handing out runs of
// bytes that stay valid until the next call. A read takes the bytes asked for
// and, within the buffer, as many after them as the read-ahead says.
class Reader {
public:
    Reader(ByteSource& source, std::size_t capacity)
        : source(source)
        , capacity(capacity)
        , buffer(new std::uint8_t[capacity])
    { }

    std::size_t Capacity() const { return capacity; }
    std::uint64_t Position() const { return position; }
    // The end of the furthest bytes the source has given.
    std::uint64_t Reached() const { return reached; }

    // Moves to an offset; nothing is read until bytes are taken there.
    void Seek(std::uint64_t offset) { position = offset; }
    void ReadAhead(std::size_t bytes) { readAhead = bytes; }

    // The count bytes at the position, or nullptr when the source ends first,
    // and also when count exceeds the buffer: the callers check each read
    // against the source's size first, and a row of the widest picture fits
    // the largest buffer.
    const std::uint8_t* Take(std::size_t count)
    {
        const bool held = position >= start && position - start + count <= length;
        if (!held && !Fill(count))
            return nullptr;
        const std::uint8_t* run = buffer.get() + (position - start);
        position += count;
        return run;
    }

private:
    bool Fill(std::size_t count)
    {
        if (count > capacity)
            return false;
        // What the buffer holds from the position on is kept, not read again.
        if (position >= start && position - start < length) {
            const auto from = static_cast<std::size_t>(position - start);
            std::memmove(buffer.get(), buffer.get() + from, length - from);
            length -= from;
        } else {
            length = 0;
        }
        start = position;
        const std::size_t wanted = std::min(capacity, std::max(count, readAhead));
        while (length < count) {
            const std::size_t got
                = source.ReadAt(start + length, buffer.get() + length, wanted - length);
            if (got == 0)
                return false;
            length += got;
            reached = std::max(reached, start + length);
        }
        return true;
    }

    ByteSource& source;
    std::size_t capacity;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t readAhead = 0;
    // The buffer holds length bytes of the source from start on.
    std::uint64_t start = 0;
    std::size_t length = 0;
    std::uint64_t position = 0;
    std::uint64_t reached = 0;
};

// How the three channels of a 16- or 32-bit pixel are scaled, chosen once for a
// picture so that decoding a pixel takes no choice: each by its table (each of
// up to 8 bits, or empty), each by arithmetic (each of 9 bits or more), either
// way channel by channel, or not at all, as the pixel holds 0xRRGGBB already.
enum class Scaling { Looked, Computed, Mixed, None };

// One colour channel of a 16- or 32-bit pixel, turned into its place in
// 0xRRGGBB. A channel of n bits is scaled to round(v × 255 / (2ⁿ − 1)), so that
// 0 stays 0 and its largest value is full brightness: a 5-bit 31 is 255, not
// 248, and a 10-bit 1023 is 255 too. Rounding to nearest needs no tie rule, as
// 2ⁿ − 1 is odd.
struct Channel {
    int shift = 0;
    int bits = 0;
    int place = 0;
    std::uint32_t largest = 0; // the channel's value with all its bits set
    // Up to 8 bits, every value the channel can take, looked up.
    std::array<std::uint32_t, 256> table {};

    // Whether a mask lies within a pixel of the bit count.
    static bool Within(std::uint32_t mask, int bitCount)
    {
        return bitCount >= 32 || (mask >> bitCount) == 0;
    }

    // The channel of a mask, or nothing when the mask is not one run of bits
    // within the pixel. An empty mask makes a channel that is always 0.
    static std::optional<Channel> Make(std::uint32_t mask, int bitCount, int place)
    {
        Channel channel;
        if (mask == 0)
            return channel;
        if (!Within(mask, bitCount))
            return std::nullopt;
        const int low = std::countr_zero(mask);
        const std::uint32_t run = mask >> low;
        if ((run & (run + 1)) != 0)
            return std::nullopt;
        channel.shift = low;
        channel.bits = std::popcount(mask);
        channel.place = place;
        channel.largest = run;
        if (run <= 0xff) {
            for (std::uint32_t v = 0; v <= run; ++v)
                channel.table[v] = (v * 255 + run / 2) / run << place;
        }
        return channel;
    }

    bool Looked() const { return largest <= 0xff; }

    template <Scaling scaling> std::uint32_t Of(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel >> shift) & largest;
        if constexpr (scaling == Scaling::Looked)
            return table[v];
        else if constexpr (scaling == Scaling::Computed)
            return Wide(v) << place;
        else
            return Looked() ? table[v] : Wide(v) << place;
    }

    // The same rounding for 9 to 32 bits, without a division: t / (2ⁿ − 1) is
    // (t + ⌊t / 2ⁿ⌋ + 1) / 2ⁿ, rounded down, whenever the quotient is below
    // 2ⁿ, and here it is at most 255.
    std::uint32_t Wide(std::uint32_t v) const
    {
        const std::uint64_t t = std::uint64_t { v } * 255 + largest / 2;
        return static_cast<std::uint32_t>((t + (t >> bits) + 1) >> bits);
    }
};

// Which family a header belongs to: the core header has 16-bit sizes and
// palette entries of three bytes; OS/2 2.x headers share the first 40 bytes
// of the Windows one, but give compression 3 and 4 other meanings: Huffman 1D
// and RLE24, where Windows headers have bit fields and JPEG.
enum class HeaderKind { Core, Os2, Windows };

constexpr std::size_t CoreHeaderSize = 12;
// The Windows headers: the first, after which the masks of bit fields follow;
// the shortest that holds the masks itself; the one that adds alpha's; V4; V5.
constexpr std::size_t WindowsHeaderSize = 40;
constexpr std::size_t MasksHeaderSize = 52;
constexpr std::size_t AlphaMaskHeaderSize = 56;
constexpr std::size_t V4HeaderSize = 108;
constexpr std::size_t V5HeaderSize = 124;
constexpr std::size_t Os2HeaderSize = 64;
constexpr std::size_t LargestHeaderSize = V5HeaderSize;

// The kind of a header of the given size, or nothing for a size not read. An
// OS/2 2.x header may end after any of its fields from the bit count on; the
// sizes it shares with Windows headers read as those.
std::optional<HeaderKind> KindOfHeader(std::uint32_t size)
{
    switch (size) {
    case CoreHeaderSize:
        return HeaderKind::Core;
    case WindowsHeaderSize:
    case MasksHeaderSize:
    case AlphaMaskHeaderSize:
    case V4HeaderSize:
    case V5HeaderSize:
        return HeaderKind::Windows;
    case 16:
    case 20:
    case 24:
    case 28:
    case 32:
    case 36:
    case 42:
    case 44:
    case 46:
    case 48:
    case 60:
    case Os2HeaderSize:
        return HeaderKind::Os2;
    default:
        return std::nullopt;
    }
}

struct Format {
    HeaderKind header = HeaderKind::Windows;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    std::uint32_t planes = 0;
    int bitCount = 0;
    BitmapCompression compression = Rgb;
    std::uint64_t colorsUsed = 0;
    std::array<std::uint32_t, 3> masks {};
};

struct Decoder {
    Reader reader;
    std::uint64_t fileSize;
    // The file header and the bitmap header as they are in the file, so that
    // each field reads at its place; the fields a shorter header leaves out
    // stay zero.
    std::array<std::uint8_t, FileHeaderSize + LargestHeaderSize> headers {};
    std::uint32_t headerSize = 0;
    std::uint64_t pixelOffset = 0;
    Format format;
    std::array<std::uint32_t, 256> palette {};
    std::array<Channel, 3> channels {};
    Scaling scaling = Scaling::Mixed;
    Bitmap picture;
    // Why the bitmap was refused, for the error returned.
    std::string reason;

    Error Run(std::int32_t visibleWidth, std::int32_t visibleHeight);
    Error ReadFileHeader();
    Error ReadBitmapHeader();
    Error CheckFormat();
    Error ReadMasks();
    Error ReadPalette();
    Error ReadRows();
    Error ReadRle();
    std::uint32_t Field16(std::size_t at) const { return U16(headers.data() + at); }
    std::uint32_t Field32(std::size_t at) const { return U32(headers.data() + at); }
    void DecodeRow(const std::uint8_t* row, std::uint32_t* out) const;
    std::uint32_t* Row(std::int64_t fileRow);

    Error Invalid(std::string why)
    {
        reason = std::move(why);
        return Error::NotValid;
    }
    Error Ended(std::uint64_t got, const std::string& where);
    Error Short(std::uint64_t announced);
};

// How far a file that ends too soon got, and where it ended.
Error Decoder::Ended(std::uint64_t got, const std::string& where)
{
    reason = got == 0 ? "The file is empty" : "The file ends after " + Count(got, "byte") + where;
    return Error::ReadError;
}

// A file that ends before the size its headers announce. It got as far as its
// size, or, when a read came up short (it shrank meanwhile), as far as the
// furthest bytes it gave.
Error Decoder::Short(std::uint64_t announced)
{
    const std::uint64_t got = fileSize < announced ? fileSize : reader.Reached();
    return Ended(got, "; its headers announce " + std::to_string(announced));
}

// The file header, and the size of the bitmap header, which tells its kind.
Error Decoder::ReadFileHeader()
{
    constexpr std::size_t size = FileHeaderSize + 4;
    const std::uint8_t* start = fileSize < size ? nullptr : reader.Take(size);
    if (!start)
        return Ended(fileSize < size ? fileSize : reader.Reached(), ", inside its headers");
    std::memcpy(headers.data(), start, size);
    if (headers[BitmapField::Signature] != 'B' || headers[BitmapField::Signature + 1] != 'M')
        return Invalid("It does not start with BM, as a bitmap does");
    pixelOffset = Field32(BitmapField::PixelOffset);
    headerSize = Field32(BitmapField::HeaderSize);
    const std::optional<HeaderKind> kind = KindOfHeader(headerSize);
    if (!kind)
        return Invalid(
            "Its bitmap header's size, " + Count(headerSize, "byte") + ", is not one that is read");
    format.header = *kind;
    return Error::None;
}

// The rest of the bitmap header, and the format its fields give.
Error Decoder::ReadBitmapHeader()
{
    const std::uint64_t end = FileHeaderSize + headerSize;
    const std::uint8_t* rest = fileSize < end ? nullptr : reader.Take(headerSize - 4);
    if (!rest)
        return Short(end);
    std::memcpy(headers.data() + FileHeaderSize + 4, rest, headerSize - 4);

    using namespace BitmapField;
    if (format.header == HeaderKind::Core) {
        format.width = Field16(CoreWidth);
        format.height = Field16(CoreHeight);
        format.planes = Field16(CorePlanes);
        format.bitCount = static_cast<int>(Field16(CoreBitCount));
    } else {
        format.width = static_cast<std::int32_t>(Field32(Width));
        format.height = static_cast<std::int32_t>(Field32(Height));
        format.planes = Field16(Planes);
        format.bitCount = static_cast<int>(Field16(BitCount));
        format.compression = static_cast<BitmapCompression>(Field32(Compression));
        format.colorsUsed = Field32(ColorsUsed);
        if (format.header == HeaderKind::Windows && headerSize >= MasksHeaderSize)
            format.masks = { Field32(Masks), Field32(Masks + 4), Field32(Masks + 8) };
    }
    format.topDown = format.height < 0;
    format.height = format.topDown ? -format.height : format.height;
    return Error::None;
}

// A compression as a header of its kind names it, and the bit depths it goes
// with, none for one that is not read. No name for a compression not known.
struct CompressionUse {
    const char* name = nullptr;
    std::array<int, 2> depths {};
};

CompressionUse UseOf(BitmapCompression compression, HeaderKind header)
{
    const bool windows = header == HeaderKind::Windows;
    switch (compression) {
    case Rgb:
        // Every depth is read uncompressed: the check asks only of the others.
        break;
    case Rle8:
        return { "RLE8", { 8, 8 } };
    case Rle4:
        return { "RLE4", { 4, 4 } };
    case BitFields:
        return windows ? CompressionUse { "Bit-field", { 16, 32 } }
                       : CompressionUse { "Huffman 1D" };
    case Rle24:
        return windows ? CompressionUse { "JPEG" } : CompressionUse { "RLE24", { 24, 24 } };
    case Png:
        return windows ? CompressionUse { "PNG" } : CompressionUse {};
    case AlphaBitFields:
        return windows ? CompressionUse { "Alpha bit-field", { 16, 32 } } : CompressionUse {};
    }
    return {};
}

// Whether the format is one this reader takes, and if not, the first check it
// fails.
Error Decoder::CheckFormat()
{
    const int bitCount = format.bitCount;
    const HeaderKind header = format.header;
    const BitmapCompression compression = format.compression;
    const std::string depth = std::to_string(bitCount) + " bits a pixel";
    if (format.planes != 1)
        return Invalid("It has " + Count(format.planes, "colour plane") + ", where a bitmap has 1");
    // A compression that is not read is named before the depth is looked at:
    // with JPEG and PNG the bit count is 0, the stream inside telling the depth.
    const CompressionUse use = UseOf(compression, header);
    if (compression != Rgb && !use.name)
        return Invalid("Its compression, number "
            + std::to_string(static_cast<std::uint32_t>(compression)) + ", is not known");
    if (compression != Rgb && use.depths[0] == 0)
        return Invalid(std::string(use.name) + " compression is not read");
    const bool knownDepth = bitCount == 1 || bitCount == 2 || bitCount == 4 || bitCount == 8
        || bitCount == 24 || (header != HeaderKind::Core && (bitCount == 16 || bitCount == 32));
    if (!knownDepth) {
        const bool core = header == HeaderKind::Core && (bitCount == 16 || bitCount == 32);
        return Invalid(depth + " are not read" + (core ? " in a 12-byte header" : ""));
    }
    if (compression != Rgb) {
        const std::string name = use.name;
        if (bitCount != use.depths[0] && bitCount != use.depths[1])
            return Invalid(name + " compression does not go with " + depth);
        const bool rle = compression == Rle8 || compression == Rle4 || compression == Rle24;
        if (rle && format.topDown)
            return Invalid(name + " compression is not read in a picture stored top down");
    }
    const auto side = [](std::int64_t length, const char* measure) {
        return "It is " + std::to_string(length) + " pixels " + measure;
    };
    const std::string most = ", more than the " + std::to_string(MaxBitmapSide) + " that are read";
    if (format.width <= 0)
        return Invalid(side(format.width, "wide"));
    if (format.height <= 0)
        return Invalid(side(format.height, "high"));
    if (format.width > MaxBitmapSide)
        return Invalid(side(format.width, "wide") + most);
    if (format.height > MaxBitmapSide)
        return Invalid(side(format.height, "high") + most);
    if (format.width * format.height > MaxBitmapPixels)
        return Invalid("It has " + std::to_string(format.width * format.height)
            + " pixels, more than the " + std::to_string(MaxBitmapPixels) + " that are read");
    return Error::None;
}

// The colour masks of 16 and 32 bits: after a 40-byte header with bit fields,
// in the header of a longer one, else the default ones of the bit depth. With
// alpha bit fields a fourth mask, alpha's, follows the three after a 40-byte
// header; alpha is not shown, so its mask is read past.
Error Decoder::ReadMasks()
{
    // The check of the format has let bit fields through in Windows headers alone.
    const bool bitFields = format.compression == BitFields || format.compression == AlphaBitFields;
    if (bitFields && headerSize == WindowsHeaderSize) {
        const std::size_t size = format.compression == AlphaBitFields ? 16 : 12;
        const std::uint64_t end = reader.Position() + size;
        const std::uint8_t* masks = fileSize < end ? nullptr : reader.Take(size);
        if (!masks)
            return Short(end);
        format.masks = { U32(masks), U32(masks + 4), U32(masks + 8) };
    } else if (!bitFields) {
        format.masks = format.bitCount == 16
            ? std::array<std::uint32_t, 3> { 0x7c00, 0x03e0, 0x001f }
            : std::array<std::uint32_t, 3> { 0xff0000, 0x00ff00, 0x0000ff };
    }
    if (format.bitCount >= 16) {
        constexpr std::array<const char*, 3> colours { "red", "green", "blue" };
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint32_t mask = format.masks[i];
            std::optional<Channel> channel
                = Channel::Make(mask, format.bitCount, 16 - 8 * static_cast<int>(i));
            if (!channel)
                return Invalid(std::string("Its ") + colours[i] + " mask, " + Hex(mask) + ", "
                    + (Channel::Within(mask, format.bitCount) ? "is not one run of bits"
                                                              : "reaches past the "
                                + std::to_string(format.bitCount) + " bits of a pixel"));
            channels[i] = *channel;
        }
        const auto looked = [](const Channel& channel) { return channel.Looked(); };
        if (format.bitCount == 32
            && format.masks == std::array<std::uint32_t, 3> { 0xff0000, 0x00ff00, 0x0000ff })
            scaling = Scaling::None;
        else if (std::all_of(channels.begin(), channels.end(), looked))
            scaling = Scaling::Looked;
        else if (std::none_of(channels.begin(), channels.end(), looked))
            scaling = Scaling::Computed;
    }
    return Error::None;
}

// The palette runs from the headers to the pixels. Of a longer one than the
// bit depth allows, the entries past those the pixels can index are passed over;
// a shorter one leaves the indices past it black.
Error Decoder::ReadPalette()
{
    palette.fill(0xff000000);
    if (pixelOffset < reader.Position())
        return Invalid("Its pixels start at byte " + std::to_string(pixelOffset)
            + ", inside its headers, which take " + Count(reader.Position(), "byte"));
    if (format.bitCount <= 8) {
        const std::uint64_t entrySize = format.header == HeaderKind::Core ? 3 : 4;
        const std::uint64_t indices = std::uint64_t { 1 } << format.bitCount;
        std::uint64_t entries = format.colorsUsed ? format.colorsUsed : indices;
        entries = std::min({ entries, indices, (pixelOffset - reader.Position()) / entrySize });
        const std::uint64_t end = reader.Position() + entries * entrySize;
        const std::uint8_t* table
            = fileSize < end ? nullptr : reader.Take(static_cast<std::size_t>(entries * entrySize));
        if (!table)
            return Short(end);
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint8_t* entry = table + i * entrySize;
            palette[i] = Bgr(entry);
        }
    }
    if (fileSize < pixelOffset)
        return Short(pixelOffset);
    reader.Seek(pixelOffset);
    return Error::None;
}

// The decoded row for a row of the file, or nullptr when it is not shown.
std::uint32_t* Decoder::Row(std::int64_t fileRow)
{
    const std::int64_t shownRow = format.topDown ? fileRow : format.height - 1 - fileRow;
    if (shownRow >= picture.VisibleHeight)
        return nullptr;
    return picture.Pixels.data() + shownRow * picture.VisibleWidth;
}

// A row of 16- or 32-bit pixels.
template <int bitCount, Scaling scaling>
void DecodeFields(const std::uint8_t* row, std::uint32_t* out, std::int32_t count,
    const std::array<Channel, 3>& channels)
{
    for (std::int32_t x = 0; x < count; ++x) {
        const std::uint32_t pixel = bitCount == 32 ? U32(row + 4 * x) : U16(row + 2 * x);
        if constexpr (scaling == Scaling::None)
            out[x] = 0xff000000 | pixel;
        else
            out[x] = 0xff000000 | channels[0].Of<scaling>(pixel) | channels[1].Of<scaling>(pixel)
                | channels[2].Of<scaling>(pixel);
    }
}

template <int bitCount>
void DecodeFields(const std::uint8_t* row, std::uint32_t* out, std::int32_t count,
    const std::array<Channel, 3>& channels, Scaling scaling)
{
    switch (scaling) {
    case Scaling::Looked:
        return DecodeFields<bitCount, Scaling::Looked>(row, out, count, channels);
    case Scaling::Computed:
        return DecodeFields<bitCount, Scaling::Computed>(row, out, count, channels);
    case Scaling::Mixed:
        return DecodeFields<bitCount, Scaling::Mixed>(row, out, count, channels);
    case Scaling::None:
        return DecodeFields<bitCount, Scaling::None>(row, out, count, channels);
    }
}

void Decoder::DecodeRow(const std::uint8_t* row, std::uint32_t* out) const
{
    const std::int32_t count = picture.VisibleWidth;
    switch (format.bitCount) {
    case 1:
        for (std::int32_t x = 0; x < count; ++x)
            out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 2:
        for (std::int32_t x = 0; x < count; ++x)
            out[x] = palette[(row[x >> 2] >> (6 - 2 * (x & 3))) & 3];
        break;
    case 4:
        for (std::int32_t x = 0; x < count; ++x)
            out[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xf];
        break;
    case 8:
        for (std::int32_t x = 0; x < count; ++x)
            out[x] = palette[row[x]];
        break;
    case 24:
        for (std::int32_t x = 0; x < count; ++x, row += 3)
            out[x] = Bgr(row);
        break;
    case 16:
        DecodeFields<16>(row, out, count, channels, scaling);
        break;
    default:
        DecodeFields<32>(row, out, count, channels, scaling);
    }
}

// Uncompressed rows: only the bytes of the shown columns of the shown rows are
// read. The rows shown follow one another in the file, at its start when it is
// stored top down, else at the end of its pixels; the rows that are not shown
// are only counted against the file's size.
Error Decoder::ReadRows()
{
    const std::uint64_t stride
        = ((static_cast<std::uint64_t>(format.width) * format.bitCount + 31) / 32) * 4;
    const std::uint64_t end = pixelOffset + stride * static_cast<std::uint64_t>(format.height);
    if (fileSize < end)
        return Short(end);
    const std::uint64_t shownBytes
        = (static_cast<std::uint64_t>(picture.VisibleWidth) * format.bitCount + 7) / 8;
    const std::int64_t shownRows = shownBytes == 0 ? 0 : picture.VisibleHeight;
    const std::int64_t firstRow = format.topDown ? 0 : format.height - shownRows;
    // Rows near enough are read together, with the bytes between them, in
    // runs that fit the buffer; rows further apart, each in a call of its own.
    // A row fits the buffer: it is no longer than the file.
    const std::int64_t together = stride - shownBytes > LargestGapReadThrough
        ? 1
        : static_cast<std::int64_t>(1 + (reader.Capacity() - shownBytes) / stride);
    reader.ReadAhead(0);
    for (std::int64_t row = 0; row < shownRows; row += together) {
        const std::int64_t count = std::min(together, shownRows - row);
        reader.Seek(pixelOffset + static_cast<std::uint64_t>(firstRow + row) * stride);
        const std::uint8_t* bytes
            = reader.Take(static_cast<std::size_t>((count - 1) * stride + shownBytes));
        if (!bytes)
            return Short(end);
        for (std::int64_t i = 0; i < count; ++i)
            DecodeRow(bytes + i * stride, Row(firstRow + row + i));
    }
    return Error::None;
}

// Run-length encoded rows, bottom-up, of 4, 8 or 24 bits a pixel. A run of
// one colour gives it as a palette index, two of them taken in turn at 4 bits,
// or at 24 bits as three bytes, blue, green and red; a run of pixels as they
// are gives them as the row of that depth would, and is padded to two bytes.
// Pixels that the codes skip keep the first palette colour, black at 24 bits.
Error Decoder::ReadRle()
{
    std::fill(picture.Pixels.begin(), picture.Pixels.end(), palette[0]);
    const int bitCount = format.bitCount;
    std::int64_t x = 0;
    std::int64_t y = 0;
    const auto put = [&](std::int64_t count, auto colourAt) {
        if (y >= format.height)
            return Invalid("Its compressed pixels go on past the top row");
        if (count > format.width - x)
            return Invalid("Its compressed pixels run past the end of a row");
        if (std::uint32_t* row = Row(y)) {
            for (std::int64_t i = 0; i < count && x + i < picture.VisibleWidth; ++i)
                row[x + i] = colourAt(i);
        }
        x += count;
        return Error::None;
    };
    // Codes tell no size before their end: the file got as far as it gave.
    const auto cut = [&] { return Ended(reader.Reached(), ", inside its compressed pixels"); };
    for (;;) {
        const std::uint8_t* code = reader.Take(2);
        if (!code)
            return y >= format.height ? Error::None : cut();
        const std::uint8_t count = code[0];
        const std::uint8_t value = code[1];
        if (count > 0) {
            std::array<std::uint32_t, 2> colours {};
            if (bitCount == 24) {
                const std::uint8_t* rest = reader.Take(2);
                if (!rest)
                    return cut();
                const std::uint8_t colour[3] = { value, rest[0], rest[1] };
                colours.fill(Bgr(colour));
            } else if (bitCount == 4) {
                colours = { palette[value >> 4], palette[value & 0xf] };
            } else {
                colours.fill(palette[value]);
            }
            if (const Error error = put(count, [&](std::int64_t i) { return colours[i & 1]; });
                error != Error::None)
                return error;
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return Error::None;
        } else if (value == 2) {
            const std::uint8_t* delta = reader.Take(2);
            if (!delta)
                return cut();
            x += delta[0];
            y += delta[1];
            if (x > format.width || y > format.height)
                return Invalid("Its compressed pixels move past the edge of the picture");
        } else {
            const std::size_t bytes = (std::size_t { value } * bitCount + 7) / 8;
            const std::uint8_t* run = reader.Take(bytes + (bytes & 1));
            if (!run)
                return cut();
            const auto colourAt = [&](std::int64_t i) {
                if (bitCount == 24)
                    return Bgr(run + 3 * i);
                if (bitCount == 4)
                    return palette[i & 1 ? run[i / 2] & 0xf : run[i / 2] >> 4];
                return palette[run[i]];
            };
            if (const Error error = put(value, colourAt); error != Error::None)
                return error;
        }
    }
}

Error Decoder::Run(std::int32_t visibleWidth, std::int32_t visibleHeight)
{
    for (const auto step : { &Decoder::ReadFileHeader, &Decoder::ReadBitmapHeader,
             &Decoder::CheckFormat, &Decoder::ReadMasks, &Decoder::ReadPalette })
        if (const Error error = (this->*step)(); error != Error::None)
            return error;
    picture.Width = static_cast<std::int32_t>(format.width);
    picture.Height = static_cast<std::int32_t>(format.height);
    picture.VisibleWidth = std::clamp(visibleWidth, 0, picture.Width);
    picture.VisibleHeight = std::clamp(visibleHeight, 0, picture.Height);
    picture.Pixels.assign(
        static_cast<std::size_t>(picture.VisibleWidth) * picture.VisibleHeight, 0);
    const bool rle
        = format.compression == Rle8 || format.compression == Rle4 || format.compression == Rle24;
    if (!rle)
        return ReadRows();
    // Codes are read in order to their end, in reads as large as the buffer.
    reader.ReadAhead(reader.Capacity());
    return ReadRle();
}

class FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size)
        : fd(fd)
        , size(size)
    { }
    ~FileSource() override { ::close(fd); }

    std::uint64_t Size() const override { return size; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override
    {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return 0;
        for (;;) {
            const ssize_t got = ::pread(fd, into, count, static_cast<off_t>(offset));
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                return 0;
        }
    }

private:
    int fd;
    std::uint64_t size;
};

// The words of strerror_r, in either of its forms: the C library's own, which
// may return words of its own, and the standard one, which fills the buffer.
[[maybe_unused]] std::string Words(const char* words, const char*)
{
    return words;
}
[[maybe_unused]] std::string Words(int, const char* buffer)
{
    return buffer;
}

// A file the system did not open, in its own words. strerror_r, unlike
// strerror, shares no buffer with other threads.
BitmapResult CannotOpen(int error)
{
    std::array<char, 256> buffer {};
    return { Error::CannotOpen,
        Words(strerror_r(error, buffer.data(), buffer.size()), buffer.data()), {} };
}

// A file that is not opened for what it is. A folder has the system's words,
// as opening it for reading would.
BitmapResult NotARegularFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return CannotOpen(EISDIR);
    const char* kind = S_ISFIFO(mode)    ? "a named pipe"
        : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
        : S_ISSOCK(mode)                 ? "a socket"
                                         : nullptr;
    return { Error::CannotOpen,
        kind ? std::string("It is ") + kind + ", not a file" : "It is not a regular file", {} };
}

} // namespace

BitmapResult DecodeBitmap(ByteSource& source, std::int32_t visibleWidth, std::int32_t visibleHeight)
{
    const std::uint64_t size = source.Size();
    // A small file needs no more buffer than its size.
    const auto capacity
        = static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 4096, BufferSize));
    Decoder decoder { .reader = Reader(source, capacity), .fileSize = size };
    decoder.reader.ReadAhead(size <= SmallFile ? static_cast<std::size_t>(size) : HeadersRead);
    const Error error = decoder.Run(visibleWidth, visibleHeight);
    if (error != Error::None)
        return { error, std::move(decoder.reason), {} };
    return { Error::None, {}, std::move(decoder.picture) };
}

BitmapResult LoadBitmapFile(const char* path, std::int32_t visibleWidth, std::int32_t visibleHeight)
{
    // Only regular files are opened: a device could do anything on opening,
    // and O_NONBLOCK keeps a FIFO swapped in meanwhile from blocking.
    struct stat status;
    if (::stat(path, &status) != 0)
        return CannotOpen(errno);
    if (!S_ISREG(status.st_mode))
        return NotARegularFile(status.st_mode);
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return CannotOpen(errno);
    const bool stated = ::fstat(fd, &status) == 0;
    if (!stated || !S_ISREG(status.st_mode)) {
        BitmapResult refused = stated ? NotARegularFile(status.st_mode) : CannotOpen(errno);
        ::close(fd);
        return refused;
    }
    FileSource source(fd, static_cast<std::uint64_t>(status.st_size));
    return DecodeBitmap(source, visibleWidth, visibleHeight);
}
