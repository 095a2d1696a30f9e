#include "bitmap.h"
#include "bitmap_writer.h"
#include "memory_source.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using fixture::BitmapLayout;
using Error = BitmapError;

// QTest keeps a table's cells as Qt metatypes, so a type used with addColumn and QFETCH is
// declared as one. The macro specialises a Qt template and has to stand at global scope, outside
// the unnamed namespace below.
Q_DECLARE_METATYPE(BitmapLayout)
Q_DECLARE_METATYPE(BitmapError)

namespace {

// Runs the decoder over bytes held in memory, with the area of width by height that is to be
// shown. The claimed size goes to the source apart from the bytes, so that a row can announce more
// than there is: one in failures_data announces 90 bytes and holds 60.
BitmapResult Decode(const std::string& bytes, int width, int height, std::uint64_t claimed = 0)
{
    fixture::MemorySource source(bytes, claimed);
    return DecodeBitmap(source, width, height);
}

// The decoder's pixels are compared as whole 32-bit words with ff in the top byte, so the alpha a
// QRgb carries is replaced, not trusted to be ff.
std::uint32_t Opaque(QRgb rgb)
{
    return 0xff000000 | (rgb & 0xffffff);
}

// A channel of a stored 16- or 32-bit pixel as the screen should show it: one
// of n bits spread over 0 to 255, with its largest value at 255.
std::uint32_t Scaled(std::uint32_t pixel, std::uint32_t mask)
{
    // A channel without a mask shows as 0. Without this return, countr_zero(0) gives 32, and
    // shifting a 32-bit value by 32 is undefined.
    if (mask == 0)
        return 0;
    // The mask moved down to bit 0 is also the channel's largest value. For mask 0x7c00 and pixel
    // 0x4000 that is 31, and the value is 16: 16 × 255 / 31 is 131.6, shown as 132.
    const double largest = static_cast<double>(mask >> std::countr_zero(mask));
    const double value = (pixel & mask) >> std::countr_zero(mask);
    // The product is taken in double because value × 255 overflows 32 bits once a channel is wider
    // than 24 bits; double holds it exactly even for a 32-bit channel.
    return static_cast<std::uint32_t>(std::lround(value * 255 / largest));
}

// The masks come in the order red, green, blue, wherever their bits lie in the pixel, and the
// result is always 0xffRRGGBB.
std::uint32_t ScaledPixel(std::uint32_t pixel, const std::array<std::uint32_t, 3>& masks)
{
    return 0xff000000 | Scaled(pixel, masks[0]) << 16 | Scaled(pixel, masks[1]) << 8
        | Scaled(pixel, masks[2]);
}

// Whether Qt's own decoder shows a layout as it should be shown. It refuses 2
// bits a pixel, RLE24 and alpha bit fields; it widens a channel narrower than
// 8 bits by shifting it, so that its largest value falls short of 255, and
// shows a wider one black.
bool QtReadsAlike(const BitmapLayout& layout)
{
    using enum BitmapCompression;
    // These kinds are left to the computed picture alone, since Qt gives nothing to compare it
    // with.
    if (layout.bitCount == 2 || layout.compression == Rle24 || layout.compression == AlphaBitFields)
        return false;
    if (layout.bitCount != 16 && layout.bitCount != 32)
        return true;
    const auto masks = fixture::MasksOf(layout);
    // Eight bits need no scaling, so shifting and scaling agree on them. One 5-bit channel is
    // enough to rule a layout out, which is why 5-5-5 pictures skip the comparison with Qt.
    return std::all_of(masks.begin(), masks.end(),
        [](std::uint32_t mask) { return mask == 0 || std::popcount(mask) == 8; });
}

// The picture a layout shows, computed from what the fixture writes: palette
// colours, black past the palette's end; 24-bit colours as they are; and the
// pixels stored at 16 and 32 bits, scaled channel by channel.
QImage ComputedPicture(const BitmapLayout& layout)
{
    const auto masks = fixture::MasksOf(layout);
    // The palette ends at the smallest of three limits: the entries written, the count the header
    // gives (0 there sets no limit, hence SIZE_MAX), and what the depth can index. With 12 entries
    // written and counted at 8 bits, the limit is min(12, 12, 256) = 12, and index 12 is already
    // black.
    const std::size_t entries = std::min(
        { layout.palette.size(), layout.colorsUsed ? std::size_t { layout.colorsUsed } : SIZE_MAX,
            std::size_t { 1 } << std::min(layout.bitCount, 8) });
    QImage picture(layout.width, layout.height, QImage::Format_RGB32);
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            // What the layout's pixel function returns depends on the depth: an index up to 8
            // bits, a 0xRRGGBB colour above that. At 16 and 32 bits the colour is first packed
            // into the masks and then scaled back, so that the precision lost in storing it is
            // lost in the expected picture too.
            const std::uint32_t value = layout.pixel(x, y);
            std::uint32_t shown = 0xff000000 | value;
            if (layout.bitCount <= 8)
                shown = 0xff000000 | (value < entries ? layout.palette[value] : 0);
            else if (layout.bitCount != 24)
                shown = ScaledPixel(fixture::detail::Pack(value, masks), masks);
            picture.setPixel(x, y, shown);
        }
    return picture;
}

// A picture of 16 or 32 bits whose pixels are stored as given, in one row of
// each pixel and a second row of the pixels in reverse.
BitmapLayout Stored(BitmapLayout layout, std::vector<std::uint32_t> pixels)
{
    // The layout's own size is overwritten here: the picture is as wide as the list is long, so
    // callers need not set width or height.
    layout.width = static_cast<int>(pixels.size());
    layout.height = 2;
    // Tells the fixture that the function below returns pixels exactly as they are to be stored,
    // not colours still to be packed into the masks.
    layout.pixelValue = fixture::PixelValue::Stored;
    // The lambda holds its own copy of the pixels, since the layout outlives this call. For pixels
    // a, b, c the second row reads c, b, a, so a decoder that swaps the two rows shows a different
    // picture.
    layout.pixel = [pixels](int x, int y) { return pixels[y == 0 ? x : pixels.size() - 1 - x]; };
    return layout;
}

// Every value of each channel, from 0 to the largest: red rising, green
// falling, and blue rising from the middle and wrapping round.
std::vector<std::uint32_t> Ramp(const std::array<std::uint32_t, 3>& masks)
{
    // The widest channel sets the number of steps, so that it takes each of its values once;
    // narrower ones repeat theirs.
    int widest = 0;
    for (std::uint32_t mask : masks)
        widest = std::max(widest, std::popcount(mask));
    // Needs a widest channel of under 32 bits, as 1u shifted by 32 is undefined, and the count is
    // also the picture's width: 12 bits already make 4096 pixels. That is why the 16- and 32-bit
    // wide channels go through steps in channelsSpanTheFullRange_data instead.
    const std::uint32_t count = 1u << widest;
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t step = 0; step < count; ++step) {
        // With 5-bit channels, count is 32, and step 3 gives red 3, green 28 and blue (3 + 16) %
        // 32 = 19. The three differ at nearly every step, so channels taken in the wrong order
        // show up.
        const std::uint32_t levels[3] = { step, count - 1 - step, (step + count / 2) % count };
        std::uint32_t pixel = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // A level counted in the widest channel's bits drops its low ones to fit a narrower
            // channel, then moves to the mask's place. In 5-6-5 the widest is 6, so red is shifted
            // right by 1 and holds each of its 32 values for two steps. A missing channel is
            // skipped, as its mask has no lowest bit to shift to.
            if (masks[i] != 0)
                pixel |= levels[i] >> (widest - std::popcount(masks[i]))
                        << std::countr_zero(masks[i]);
        }
        pixels.push_back(pixel);
    }
    return pixels;
}

// A run-length encoded picture whose codes are as given: RLE8 with four palette
// entries in a 40-byte header, or RLE24 in an OS/2 2.x one.
std::string RleFile(
    BitmapCompression compression, const std::string& codes, int width = 4, int height = 2)
{
    const bool rgb = compression == BitmapCompression::Rle24;
    const BitmapLayout layout { .headerSize = rgb ? 64 : 40,
        .width = width,
        .height = height,
        .bitCount = rgb ? 24 : 8,
        .compression = compression,
        .palette = rgb ? std::vector<std::uint32_t> {} : fixture::Palette(4),
        .colorsUsed = rgb ? 0u : 4u };
    // Where the pixels start: the 14-byte file header, the bitmap header, and 4 bytes for each
    // palette entry. That is 14 + 40 + 16 = 70 for RLE8 and 14 + 64 = 78 for RLE24, the figures
    // behind the byte counts in the reasons of failures_data.
    const std::size_t offset = 14 + layout.headerSize + 4 * layout.palette.size();
    // Keeps the headers and palette the fixture wrote and puts the given codes in place of its
    // pixels. The file ends with the last code, so codes that stop early make a file that is cut
    // short.
    return fixture::BitmapFile(layout).substr(0, offset) + codes;
}

// Bytes in memory that note each read the reader makes of them.
class NotingSource : public fixture::MemorySource {
public:
    using MemorySource::MemorySource;

    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override
    {
        const std::size_t got = MemorySource::ReadAt(offset, into, count);
        reads.push_back({ offset, offset + got });
        return got;
    }

    struct Span {
        std::uint64_t begin;
        std::uint64_t end;
    };
    std::vector<Span> reads;
};

// The bytes of an uncompressed picture's pixels that the reads took and no
// shown pixel needs. Reads that follow on from one another make one run, as
// the reader keeps what it holds; a run may pass through bytes between shown
// ones, but takes none before the first shown byte it holds or after the last.
// What the first read takes along with the headers does not count.
std::uint64_t BytesReadPastShown(
    const NotingSource& source, const BitmapLayout& layout, std::uint64_t pixelOffset, QSize shown)
{
    using Span = NotingSource::Span;
    const std::uint64_t stride = (std::uint64_t(layout.width) * layout.bitCount + 31) / 32 * 4;
    const std::uint64_t shownBytes = (std::uint64_t(shown.width()) * layout.bitCount + 7) / 8;
    const std::uint64_t pixelsEnd = pixelOffset + stride * layout.height;
    std::vector<Span> shownSpans;
    for (int y = 0; y < shown.height(); ++y) {
        const int fileRow = layout.topDown ? y : layout.height - 1 - y;
        const std::uint64_t start = pixelOffset + stride * fileRow;
        shownSpans.push_back({ start, start + shownBytes });
    }
    std::vector<Span> runs;
    for (const Span& read : source.reads)
        if (!runs.empty() && runs.back().end == read.begin)
            runs.back().end = read.end;
        else
            runs.push_back(read);
    const std::uint64_t headersEnd = source.reads.empty() ? 0 : source.reads.front().end;
    const auto counted = [&](std::uint64_t begin, std::uint64_t end) {
        begin = std::max({ begin, pixelOffset, headersEnd });
        end = std::min(end, pixelsEnd);
        return begin < end ? end - begin : 0;
    };
    std::uint64_t past = 0;
    for (const Span& run : runs) {
        Span needed { run.end, run.begin };
        for (const Span& span : shownSpans)
            if (span.begin < run.end && run.begin < span.end) {
                needed.begin = std::min(needed.begin, std::max(span.begin, run.begin));
                needed.end = std::max(needed.end, std::min(span.end, run.end));
            }
        past += needed.begin >= needed.end
            ? counted(run.begin, run.end)
            : counted(run.begin, needed.begin) + counted(needed.end, run.end);
    }
    return past;
}

} // namespace

// QTest runs each slot once for every row that the slot of the same name ending in _data has
// added, so the two must agree on the names and types of the columns.
class TestBitmap : public QObject {
    Q_OBJECT

private slots:
    void everyKind_data();
    void everyKind();
    void largePictures_data();
    void largePictures();
    void channelsSpanTheFullRange_data();
    void channelsSpanTheFullRange();
    void palettes_data();
    void palettes();
    void handWrittenPixels_data();
    void handWrittenPixels();
    void failures_data();
    void failures();
    void files_data();
    void files();
};

void TestBitmap::everyKind_data()
{
    QTest::addColumn<BitmapLayout>("layout");
    for (const auto& [name, layout] : fixture::EveryKind())
        QTest::newRow(name) << layout;

    // An OS/2 2.x header may end after any of its fields: each size read, with
    // a picture that needs the last of the fields it holds that the reader
    // uses, its compression from 20 bytes on and its count of colours from 36.
    for (const int size : { 16, 20, 24, 28, 32, 36, 42, 44, 46, 48, 60, 64 }) {
        // From 36 bytes on the header can hold its count of colours, so 12 are written and
        // counted. A shorter one has no place for a count, so the full 256 of an 8-bit picture are
        // written.
        const int colours = size >= 36 ? 12 : 256;
        QTest::addRow("8-bit, OS/2 2.x header cut to %d bytes", size)
            << BitmapLayout { .headerSize = size,
                   .width = 23,
                   .height = 5,
                   .bitCount = 8,
                   .compression = size >= 20 ? fixture::Rle8 : fixture::Rgb,
                   .palette = fixture::Palette(colours),
                   .colorsUsed = static_cast<std::uint32_t>(size >= 36 ? colours : 0),
                   .pixel = [colours](int x, int y) {
                       // Columns alternate in threes between one repeated index and rising ones.
                       // In row 1, columns 0 to 2 are all index 1, and columns 3 to 5 are indices
                       // 4, 5 and 6, so a run-length writer meets both repeats and pixels that
                       // differ.
                       return static_cast<std::uint32_t>(x / 3 % 2 ? (x + y) % colours : y % 3);
                   } };
    }
}

// Every kind decodes to the pixels its layout describes, computed here, whole
// and cropped to the top-left part that an area shows. Where Qt's own decoder
// reads a kind alike, it shows the same pixels, which checks the fixture.
void TestBitmap::everyKind()
{
    QFETCH(BitmapLayout, layout);
    const std::string bytes = fixture::BitmapFile(layout);
    const QImage oracle = ComputedPicture(layout);
    if (QtReadsAlike(layout)) {
        // Qt reads neither the 52- and 56-byte headers nor those of OS/2 2.x:
        // it reads the same picture with a 40-byte header (and its masks after it).
        BitmapLayout likeForQt = layout;
        if (layout.headerSize == 52 || layout.headerSize == 56
            || fixture::IsOs2Header(layout.headerSize))
            likeForQt.headerSize = 40;
        const std::string qtBytes = fixture::BitmapFile(likeForQt);
        const QImage qt = QImage::fromData(reinterpret_cast<const uchar*>(qtBytes.data()),
            static_cast<int>(qtBytes.size()), "BMP");
        // A null image here means that Qt refused the file altogether, which is told apart from Qt
        // showing other colours.
        QVERIFY2(!qt.isNull(), "Qt reads the fixture");
        // Images of different formats never compare equal, so Qt's, which may be an indexed one,
        // is brought to the oracle's format first.
        QCOMPARE(qt.convertToFormat(QImage::Format_RGB32), oracle);
    }

    // Three areas: the exact size, one that cuts columns and a row, and one meant to be larger
    // than the picture. A 23 × 5 picture is shown as 23 × 5, as 11 × 4 and, in the area of 1000 ×
    // 1000, as 23 × 5 again.
    for (const QSize shown : { QSize(layout.width, layout.height),
             QSize(layout.width / 2, layout.height - 1), QSize(1000, 1000) }) {
        const BitmapResult result = Decode(bytes, shown.width(), shown.height());
        QCOMPARE(result.Error, Error::None);
        const Bitmap& picture = result.Picture;
        // Width and Height stay those of the whole picture however little of it is shown; only the
        // visible size follows the area.
        QCOMPARE(QSize(picture.Width, picture.Height), oracle.size());
        const QSize visible = shown.boundedTo(oracle.size());
        QCOMPARE(QSize(picture.VisibleWidth, picture.VisibleHeight), visible);
        // Pixels holds the visible part alone, top row first, with rows as long as the visible
        // width. At 11 visible columns, pixel 2,3 is at 3 × 11 + 2 = 35, whatever the picture's
        // full width is.
        for (int y = 0; y < visible.height(); ++y)
            for (int x = 0; x < visible.width(); ++x)
                QVERIFY2(picture.Pixels[y * visible.width() + x] == Opaque(oracle.pixel(x, y)),
                    qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
    }
}

void TestBitmap::largePictures_data()
{
    QTest::addColumn<BitmapLayout>("layout");
    QTest::addColumn<QSize>("shown");
    const auto picture = [](int width, int height, int bitCount, bool topDown) {
        return BitmapLayout { .width = width,
            .height = height,
            .topDown = topDown,
            .bitCount = bitCount,
            .palette
            = bitCount <= 8 ? fixture::Palette(1 << bitCount) : std::vector<std::uint32_t> {},
            .pixel = [bitCount](int x, int y) {
                const auto value = static_cast<std::uint32_t>(x * 7 + y * 13);
                return bitCount <= 8 ? value & ((1u << bitCount) - 1) : value * 0x010305 & 0xffffff;
            } };
    };
    // Shown rows of more bytes than the reader's buffer holds are read in
    // several runs; rows whose shown parts lie far apart, one by one.
    for (const bool topDown : { false, true }) {
        const char* order = topDown ? "top-down" : "bottom-up";
        QTest::addRow("24-bit, 4000x120, whole, %s", order)
            << picture(4000, 120, 24, topDown) << QSize(4000, 120);
        QTest::addRow("24-bit, 4000x120, top-left 193x105, %s", order)
            << picture(4000, 120, 24, topDown) << QSize(193, 105);
        QTest::addRow("8-bit, 17400x110, top-left 1000x110, %s", order)
            << picture(17400, 110, 8, topDown) << QSize(1000, 110);
        QTest::addRow("8-bit, 17400x110, whole, %s", order)
            << picture(17400, 110, 8, topDown) << QSize(17400, 110);
        // Half a byte of the last shown column's byte is not shown.
        QTest::addRow("4-bit, 30001x80, top-left 193x60, %s", order)
            << picture(30001, 80, 4, topDown) << QSize(193, 60);
    }
}

// Pictures larger than the reader reads at once show their top-left corner:
// each shown row comes from its place in the file, whichever way the file
// reads it, and of the rows only their shown columns are read.
void TestBitmap::largePictures()
{
    QFETCH(BitmapLayout, layout);
    QFETCH(QSize, shown);
    const std::string file = fixture::BitmapFile(layout);
    NotingSource source(file);
    const BitmapResult result = DecodeBitmap(source, shown.width(), shown.height());
    QCOMPARE(result.Error, Error::None);
    const auto pixelOffset = static_cast<std::uint8_t>(file[BitmapField::PixelOffset])
        | static_cast<std::uint64_t>(static_cast<std::uint8_t>(file[BitmapField::PixelOffset + 1]))
            << 8;
    QCOMPARE(BytesReadPastShown(source, layout, pixelOffset, shown), std::uint64_t { 0 });
    QCOMPARE(QSize(result.Picture.VisibleWidth, result.Picture.VisibleHeight), shown);
    const QImage oracle = ComputedPicture(layout);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (result.Picture.Pixels[std::size_t(y) * shown.width() + x]
                != Opaque(oracle.pixel(x, y)))
                QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
}

void TestBitmap::channelsSpanTheFullRange_data()
{
    QTest::addColumn<BitmapLayout>("layout");
    using enum BitmapCompression;
    const auto fields = [](int bitCount, std::array<std::uint32_t, 3> masks, int headerSize = 40,
                            std::uint32_t alphaMask = 0) {
        // An alpha mask other than 0 is what selects alpha bit fields. The size is left at its
        // default, because Stored sets it from the pixels.
        return BitmapLayout { .headerSize = headerSize,
            .bitCount = bitCount,
            .compression = alphaMask ? AlphaBitFields : BitFields,
            .masks = { masks[0], masks[1], masks[2] },
            .alphaMask = alphaMask };
    };
    // Every value of each channel, in pixels whose alpha bits are in turn all
    // clear and all set.
    const auto ramp = [](BitmapLayout layout) {
        std::vector<std::uint32_t> pixels = Ramp(fixture::MasksOf(layout));
        // Sets the alpha bits in every second pixel; with no alpha mask this changes nothing. The
        // ramp's length is even and the second row is reversed, so each column has its alpha clear
        // in one row and set in the other.
        for (std::size_t i = 1; i < pixels.size(); i += 2)
            pixels[i] |= layout.alphaMask;
        return Stored(layout, pixels);
    };
    // A channel as wide as the pixel, in values on both sides of each step
    // from one brightness to the next, where a reader that cuts or rounds
    // wrongly goes astray: the values below (k + ½) × (2ⁿ − 1) / 255 and above it.
    const auto steps = [](int bitCount) {
        // Worked in 64 bits, since 1 shifted by 32 and the products below do not fit in 32.
        const std::uint64_t largest = (std::uint64_t { 1 } << bitCount) - 1;
        std::vector<std::uint32_t> pixels { 0, static_cast<std::uint32_t>(largest) };
        for (std::uint64_t k = 0; k < 255; ++k) {
            // The division rounds down to the last value that still shows brightness k. At 16 bits
            // and k = 0 it is 65535 / 510 = 128: 128 scales to 0.498 and shows 0, while 129 scales
            // to 0.502 and shows 1. Both factors are odd and 510 is even, so no value falls
            // exactly on a half, and the expected result never depends on how ties are rounded.
            const std::uint64_t below = (2 * k + 1) * largest / 510;
            pixels.push_back(static_cast<std::uint32_t>(below));
            pixels.push_back(static_cast<std::uint32_t>(below + 1));
        }
        const BitmapLayout layout { .bitCount = bitCount,
            .compression = BitFields,
            .masks = { static_cast<std::uint32_t>(largest), 0, 0 } };
        return Stored(layout, pixels);
    };
    const BitmapLayout plain16 { .bitCount = 16 };
    // Three pixels of 2 bytes fill 6 bytes, so each stored row also ends in 2 bytes of padding,
    // which must not be shown.
    QTest::newRow("16-bit, 5-5-5 white") << Stored(plain16, { 0x7fff, 0x7fff, 0x7fff });
    QTest::newRow("16-bit, 5-5-5 ramp") << ramp(plain16);
    QTest::newRow("16-bit, 5-5-5 ramp, OS/2 2.x header")
        << ramp(BitmapLayout { .headerSize = 64, .bitCount = 16 });
    QTest::newRow("16-bit, 4-4-4 ramp") << ramp(fields(16, { 0x0f00, 0x00f0, 0x000f }));
    QTest::newRow("16-bit, 5-6-5 ramp") << ramp(fields(16, { 0xf800, 0x07e0, 0x001f }));
    // Red has the lowest bits here and blue the highest, so a decoder that goes by position and
    // not by the order of the masks swaps them. Red's single bit is 0 for the first 128 of 256
    // steps and then 1, which must show as 255.
    QTest::newRow("16-bit, 1-bit, 3-bit and 8-bit channels")
        << ramp(fields(16, { 0x0001, 0x000e, 0x0ff0 }));
    QTest::newRow("32-bit, 6-6-6 ramp")
        << ramp(fields(32, { 0x0003f000, 0x00000fc0, 0x0000003f }, 56));
    QTest::newRow("32-bit, 10-10-10 ramp")
        << ramp(fields(32, { 0x3ff00000, 0x000ffc00, 0x000003ff }, 56));
    QTest::newRow("32-bit, 12-bit channel, no green, 7-bit blue")
        << ramp(fields(32, { 0xfff00000, 0, 0x0000007f }, 124));
    QTest::newRow("16-bit, 9-bit and 7-bit channels") << ramp(fields(16, { 0x01ff, 0, 0xfe00 }));
    QTest::newRow("16-bit, one 16-bit channel, each step") << steps(16);
    QTest::newRow("32-bit, one 32-bit channel, each step") << steps(32);
    QTest::newRow("16-bit, 4-4-4-4 alpha bit fields")
        << ramp(fields(16, { 0x0f00, 0x00f0, 0x000f }, 40, 0xf000));
    QTest::newRow("32-bit, 10-10-10-2 alpha bit fields, 56-byte header")
        << ramp(fields(32, { 0x3ff00000, 0x000ffc00, 0x000003ff }, 56, 0xc0000000));
    // A gap in the alpha mask is accepted, as alpha is not shown; the same gap in a colour mask is
    // refused, as rows of failures_data expect.
    QTest::newRow("16-bit alpha bit fields, alpha mask not one run")
        << ramp(fields(16, { 0x0f00, 0x00f0, 0x000f }, 40, 0xa000));
}

// A channel of n bits is scaled so that its largest value is full brightness,
// whatever n: a 5-bit white is 255, not 248. Alpha is not shown.
void TestBitmap::channelsSpanTheFullRange()
{
    QFETCH(BitmapLayout, layout);
    const BitmapResult result = Decode(fixture::BitmapFile(layout), layout.width, layout.height);
    QCOMPARE(result.Error, Error::None);
    const auto masks = fixture::MasksOf(layout);
    // The layout's function returns the stored pixel itself here, so it is scaled directly.
    // ComputedPicture would be wrong for these layouts, because it takes the value for a colour
    // and packs it first.
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
            QVERIFY2(result.Picture.Pixels[y * layout.width + x]
                    == ScaledPixel(layout.pixel(x, y), masks),
                qPrintable(QString("pixel %1,%2: %3")
                               .arg(x)
                               .arg(y)
                               .arg(result.Picture.Pixels[y * layout.width + x], 8, 16)));
}

void TestBitmap::palettes_data()
{
    QTest::addColumn<BitmapLayout>("layout");
    QTest::addColumn<int>("entries"); // how many of the palette's entries the pixels show
    using fixture::Palette;
    // Shows every index the depth allows, rising in the first row and falling in the second. The
    // entries written and the count claimed in the header are set apart, so that a row can make
    // them disagree.
    const auto every = [](int bitCount, int written, std::uint32_t claimed, int headerSize = 40) {
        const int indices = 1 << bitCount;
        return BitmapLayout { .headerSize = headerSize,
            .width = indices,
            .height = 2,
            .bitCount = bitCount,
            .palette = Palette(written),
            .colorsUsed = claimed,
            .pixel = [indices](int x, int y) {
                return static_cast<std::uint32_t>(y == 0 ? x : indices - 1 - x);
            } };
    };
    QTest::newRow("8-bit, 300 entries") << every(8, 300, 300) << 256;
    // Of 300 entries only 16 can be indexed at 4 bits; the other 284 must be passed over, not
    // taken for pixels.
    QTest::newRow("4-bit, 300 entries, OS/2 2.x header") << every(4, 300, 300, 64) << 16;
    QTest::newRow("1-bit, 3 entries") << every(1, 3, 3) << 2;
    QTest::newRow("2-bit, 6 entries") << every(2, 6, 6) << 4;
    // A core header has no field for a count of colours, so only the room before the pixels tells
    // that the palette stops at 2 of the 4 possible entries.
    QTest::newRow("2-bit, 2 entries: indices past them, core header") << every(2, 2, 0, 12) << 2;
    QTest::newRow("8-bit, 300 claimed, room for 260") << every(8, 260, 300) << 256;
    // The claim promises all 256 entries, but the pixels begin after 100; reading on would turn
    // pixel bytes into colours.
    QTest::newRow("8-bit, 300 claimed, room for 100") << every(8, 100, 300) << 100;
    // This count times 4 bytes an entry does not fit in 32 bits, so a size worked out from it in
    // 32 bits would wrap round.
    QTest::newRow("8-bit, all colours claimed, room for 300") << every(8, 300, 0xffffffffu) << 256;
    QTest::newRow("8-bit, 2 entries: indices past them") << every(8, 2, 2) << 2;
}

// A palette longer than the bit depth allows shows its first entries; the rest
// are read past, as far as the room before the pixels holds them. Indices past
// a palette's end show black.
void TestBitmap::palettes()
{
    QFETCH(BitmapLayout, layout);
    QFETCH(int, entries);
    const BitmapResult result = Decode(fixture::BitmapFile(layout), layout.width, layout.height);
    QCOMPARE(result.Error, Error::None);
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            const auto index = static_cast<int>(layout.pixel(x, y));
            // The index is checked against the expected number of entries first, which also keeps
            // the lookup inside the palette: no row expects more entries than it writes.
            const std::uint32_t expected
                = 0xff000000 | (index < entries ? layout.palette[index] : 0);
            QVERIFY2(result.Picture.Pixels[y * layout.width + x] == expected,
                qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
        }
}

void TestBitmap::handWrittenPixels_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::vector<std::uint32_t>>("shown"); // 0xRRGGBB, 4 × 2 or 4 × 1
    using enum BitmapCompression;
    const std::vector<std::uint32_t> palette = fixture::Palette(4);
    const auto bytes = [](const std::string& file) { return QByteArray::fromStdString(file); };

    // Bottom row: one pixel of the first colour drawn, then a delta of 2 right
    // and 1 up, then one of the second, and the end of the picture. What the
    // codes skip shows the first palette colour, as a bitmap cleared to index
    // 0 would (Qt leaves it undefined), and black at 24 bits, which have no
    // palette.
    QTest::newRow("RLE8 skips keep the first colour")
        << bytes(RleFile(Rle8, std::string("\x01\x01\x00\x02\x02\x01\x01\x02\x00\x01", 10)))
        << std::vector { palette[0], palette[0], palette[0], palette[2], //
               palette[1], palette[0], palette[0], palette[0] };
    // Traced: a run of one draws 30 20 10, blue first, as 0x102030 at the bottom left and moves to
    // column 1. The delta of 2 and 1 leads to column 3 of the top row, where 0x405060 is drawn.
    // The expected list starts with the top row, so that pixel is the fourth. The length of 14 is
    // given because the codes contain zero bytes, at which a plain C string would end.
    QTest::newRow("RLE24 skips are black")
        << bytes(RleFile(
               Rle24, std::string("\x01\x30\x20\x10\x00\x02\x02\x01\x01\x60\x50\x40\x00\x01", 14)))
        << std::vector<std::uint32_t> { 0, 0, 0, 0x405060, 0x102030, 0, 0, 0 };
    // Three pixels as they are, blue first, padded to two bytes; then a run of one.
    QTest::newRow("RLE24 absolute run") << bytes(RleFile(Rle24,
        std::string("\x00\x03\x10\x20\x30\x40\x50\x60\x70\x80\x90\x00"
                    "\x01\x0a\x0b\x0c\x00\x01",
            18),
        4, 1)) << std::vector<std::uint32_t> { 0x302010, 0x605040, 0x908070, 0x0c0b0a };
    // Four 2-bit pixels in a byte, the first in its top two bits: 00 01 10 11.
    const fixture::BitmapLayout twoBits {
        .width = 4, .height = 1, .bitCount = 2, .palette = palette
    };
    const std::string file = fixture::BitmapFile(twoBits);
    // The one row is a byte of pixels and three of padding, so the last 4 bytes of the file are
    // all its pixel data. They are replaced by 0x1b, which is 00 01 10 11 in bits and must show
    // colours 0, 1, 2 and 3 from the left.
    QTest::newRow("2 bits, the first pixel in the top bits")
        << bytes(file.substr(0, file.size() - 4) + std::string("\x1b\x00\x00\x00", 4))
        << std::vector { palette[0], palette[1], palette[2], palette[3] };
}

// Files whose pixels are written here byte by byte, not by the fixture's
// writer, show the pixels the format means.
void TestBitmap::handWrittenPixels()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::vector<std::uint32_t>, shown);
    // Each list holds rows of 4 pixels, so 8 entries make a height of 2 and 4 a height of 1.
    const int height = static_cast<int>(shown.size()) / 4;
    const BitmapResult result = Decode(bytes.toStdString(), 4, height);
    QCOMPARE(result.Error, Error::None);
    // The lists give bare colours, while the decoder's pixels are opaque; the fetched copy gets
    // its top byte before the whole vectors, length included, are compared.
    for (std::uint32_t& pixel : shown)
        pixel |= 0xff000000;
    QCOMPARE(result.Picture.Pixels, shown);
}

void TestBitmap::failures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qulonglong>("claimedSize");
    QTest::addColumn<BitmapError>("error");
    QTest::addColumn<QByteArray>("reason");

    using namespace fixture;
    using namespace BitmapField;
    // Most rows below spoil a copy of one of these files. This one has 54 bytes of headers and 3
    // rows of 12 bytes, 90 in all. A row that changes one field of a file that would otherwise
    // decode shows that this field alone causes the error.
    const std::string good = BitmapFile({ .width = 4, .height = 3 });
    const std::string indexed = BitmapFile(
        { .width = 4, .height = 3, .bitCount = 8, .palette = Palette(256), .pixel = [](int, int) {
             return 0u;
         } });
    const std::string os2 = BitmapFile({ .headerSize = 64,
        .width = 4,
        .height = 3,
        .bitCount = 1,
        .palette = Palette(2),
        .pixel = [](int x, int) { return static_cast<std::uint32_t>(x & 1); } });
    const std::string fields = BitmapFile({ .width = 4,
        .height = 3,
        .bitCount = 16,
        .compression = BitFields,
        .masks = { 0xf800, 0x07e0, 0x001f } });
    const std::string twoBits = BitmapFile(
        { .width = 4, .height = 3, .bitCount = 2, .palette = Palette(4), .pixel = [](int x, int) {
             return static_cast<std::uint32_t>(x & 3);
         } });
    const std::string alphaFields = BitmapFile({ .width = 4,
        .height = 3,
        .bitCount = 16,
        .compression = AlphaBitFields,
        .masks = { 0x0f00, 0x00f0, 0x000f },
        .alphaMask = 0xf000 });
    // The size is passed along with the codes, since they contain zero bytes.
    const auto rle24 = [](const char* codes, std::size_t size) {
        return RleFile(Rle24, std::string(codes, size));
    };
    const auto row = [](const std::string& bytes, Error error, const char* reason,
                         qulonglong claimed = 0) {
        return std::tuple { QByteArray::fromStdString(bytes), claimed, error, QByteArray(reason) };
    };
    const auto add
        = [](const char* name, std::tuple<QByteArray, qulonglong, Error, QByteArray> row) {
              // The cells are streamed in the order in which the columns were added, which QTest
              // requires; the tuple that row builds keeps that same order.
              const auto& [bytes, claimed, error, reason] = row;
              QTest::newRow(name) << bytes << claimed << error << reason;
          };

    add("wrong signature",
        row("BA" + good.substr(2), Error::NotValid, "It does not start with BM, as a bitmap does"));
    add("zero header size",
        row(Patched(good, HeaderSize, 0), Error::NotValid,
            "Its bitmap header's size, 0 bytes, is not one that is read"));
    add("header of 15 bytes",
        row(Patched(good, HeaderSize, 15), Error::NotValid,
            "Its bitmap header's size, 15 bytes, is not one that is read"));
    add("header that ends inside an OS/2 2.x field",
        row(BitmapFile({ .headerSize = 18 }), Error::NotValid,
            "Its bitmap header's size, 18 bytes, is not one that is read"));
    add("header between OS/2 2.x's and V4's",
        row(Patched(BitmapFile({ .headerSize = 108 }), HeaderSize, 100), Error::NotValid,
            "Its bitmap header's size, 100 bytes, is not one that is read"));
    // The meaning of a compression number depends on the header: 3 is Huffman 1D in this one and
    // bit fields in a 40-byte one, and 4 is RLE24 here and JPEG there. The reason must name the
    // meaning that fits the header.
    add("OS/2 2.x Huffman 1D",
        row(Patched(os2, Compression, 3), Error::NotValid, "Huffman 1D compression is not read"));
    add("OS/2 2.x Huffman 1D at 16 bits, which is bit fields in Windows headers",
        row(Patched(Patched16(os2, BitCount, 16), Compression, 3), Error::NotValid,
            "Huffman 1D compression is not read"));
    add("two planes",
        row(Patched16(good, Planes, 2), Error::NotValid,
            "It has 2 colour planes, where a bitmap has 1"));
    add("7 bits a pixel",
        row(Patched16(good, BitCount, 7), Error::NotValid, "7 bits a pixel are not read"));
    add("64 bits a pixel",
        row(Patched16(good, BitCount, 64), Error::NotValid, "64 bits a pixel are not read"));
    // A core header stores width and height in 2 bytes each, not 4, so its bit count lies at an
    // offset of its own.
    add("16 bits in a core header",
        row(Patched16(BitmapFile({ .headerSize = 12 }), CoreBitCount, 16), Error::NotValid,
            "16 bits a pixel are not read in a 12-byte header"));
    add("JPEG compression",
        row(Patched(good, Compression, 4), Error::NotValid, "JPEG compression is not read"));
    add("PNG compression",
        row(Patched(good, Compression, 5), Error::NotValid, "PNG compression is not read"));
    // A JPEG or PNG stream inside a bitmap tells its own depth: the header's is 0.
    add("JPEG compression, 0 bits a pixel",
        row(Patched16(Patched(good, Compression, 4), BitCount, 0), Error::NotValid,
            "JPEG compression is not read"));
    add("PNG compression, 0 bits a pixel",
        row(Patched16(Patched(good, Compression, 5), BitCount, 0), Error::NotValid,
            "PNG compression is not read"));
    add("RLE8 at 24 bits",
        row(Patched(good, Compression, 1), Error::NotValid,
            "RLE8 compression does not go with 24 bits a pixel"));
    add("RLE4 at 8 bits",
        row(Patched(indexed, Compression, 2), Error::NotValid,
            "RLE4 compression does not go with 8 bits a pixel"));
    add("bit fields at 24 bits",
        row(Patched(good, Compression, 3), Error::NotValid,
            "Bit-field compression does not go with 24 bits a pixel"));
    // Codes that would read well at either depth, so that only the depth refuses them.
    add("RLE8 at 2 bits",
        row(Patched16(
                RleFile(Rle8, std::string("\x04\x01\x00\x00\x04\x01\x00\x01", 8)), BitCount, 2),
            Error::NotValid, "RLE8 compression does not go with 2 bits a pixel"));
    add("bit fields at 2 bits",
        row(Patched(twoBits, Compression, 3), Error::NotValid,
            "Bit-field compression does not go with 2 bits a pixel"));
    add("RLE24 in a Windows header, where 4 is JPEG",
        row(BitmapFile({ .bitCount = 24, .compression = Rle24 }), Error::NotValid,
            "JPEG compression is not read"));
    add("RLE24 at 8 bits",
        row(Patched16(rle24("\x00\x00\x00\x00\x00\x01", 6), BitCount, 8), Error::NotValid,
            "RLE24 compression does not go with 8 bits a pixel"));
    add("alpha bit fields at 24 bits",
        row(Patched(good, Compression, 6), Error::NotValid,
            "Alpha bit-field compression does not go with 24 bits a pixel"));
    add("alpha bit fields in an OS/2 2.x header",
        row(Patched(Patched16(os2, BitCount, 16), Compression, 6), Error::NotValid,
            "Its compression, number 6, is not known"));
    // A negative height marks a picture stored top row first. The codes would fill both rows
    // properly, so only the direction is left to refuse.
    add("top-down RLE",
        row(Patched(RleFile(Rle8, std::string("\x04\x01\x00\x00\x04\x01\x00\x01", 8)), Height,
                static_cast<std::uint32_t>(-2)),
            Error::NotValid, "RLE8 compression is not read in a picture stored top down"));
    add("zero width", row(Patched(good, Width, 0), Error::NotValid, "It is 0 pixels wide"));
    add("zero height", row(Patched(good, Height, 0), Error::NotValid, "It is 0 pixels high"));
    // Unlike a negative height, a negative width has no meaning, and the reason gives it with its
    // sign.
    add("negative width",
        row(Patched(good, Width, static_cast<std::uint32_t>(-4)), Error::NotValid,
            "It is -4 pixels wide"));
    add("wider than the limit",
        row(Patched(good, Width, 40000), Error::NotValid,
            "It is 40000 pixels wide, more than the 32768 that are read"));
    add("higher than the limit",
        row(Patched(good, Height, 40000), Error::NotValid,
            "It is 40000 pixels high, more than the 32768 that are read"));
    // Each side alone is under 32768, so this reaches the limit on the product: 20000 × 20000 is
    // 400,000,000.
    add("more pixels than the limit",
        row(Patched(Patched(good, Width, 20000), Height, 20000), Error::NotValid,
            "It has 400000000 pixels, more than the 67108864 that are read"));
    // This is -2147483648 as a signed number, and its positive counterpart does not fit in a
    // signed 32-bit integer. A reader that negates it in that type overflows; the reason must show
    // the true height.
    add("most negative height",
        row(Patched(good, Height, 0x80000000u), Error::NotValid,
            "It is 2147483648 pixels high, more than the 32768 that are read"));
    add("colour mask with a gap",
        row(Patched(fields, Masks, 0xf00f), Error::NotValid,
            "Its red mask, 0xf00f, is not one run of bits"));
    add("colour mask wider than the pixel",
        row(Patched(fields, Masks, 0x1f0000), Error::NotValid,
            "Its red mask, 0x1f0000, reaches past the 16 bits of a pixel"));
    add("alpha bit fields, colour mask with a gap",
        row(Patched(alphaFields, Masks + 4, 0x0090), Error::NotValid,
            "Its green mask, 0x90, is not one run of bits"));
    add("alpha bit fields, colour mask wider than the pixel",
        row(Patched(alphaFields, Masks + 8, 0x1000f), Error::NotValid,
            "Its blue mask, 0x1000f, reaches past the 16 bits of a pixel"));
    // The fourth mask makes the headers 14 + 40 + 16 = 70 bytes. Pixels at byte 66 would be right
    // with three masks, so this row fails if the alpha mask is left out of the count.
    add("alpha bit fields, pixels start inside the alpha mask",
        row(Patched(alphaFields, PixelOffset, Masks + 12), Error::NotValid,
            "Its pixels start at byte 66, inside its headers, which take 70 bytes"));
    add("pixels start inside the headers",
        row(Patched(good, PixelOffset, 20), Error::NotValid,
            "Its pixels start at byte 20, inside its headers, which take 54 bytes"));
    // The picture is 4 pixels wide, and the first code asks for a run of 5.
    add("RLE run past the end of a row",
        row(RleFile(Rle8, std::string("\x05\x01\x00\x00\x04\x01\x00\x01", 8)), Error::NotValid,
            "Its compressed pixels run past the end of a row"));
    add("RLE absolute run past the end of a row",
        row(RleFile(Rle8, std::string("\x00\x05\x01\x02\x03\x01\x02\x00", 8)), Error::NotValid,
            "Its compressed pixels run past the end of a row"));
    add("RLE delta past the picture",
        row(RleFile(Rle8, std::string("\x00\x02\x00\x05\x00\x01", 6)), Error::NotValid,
            "Its compressed pixels move past the edge of the picture"));
    // Two row ends use up both rows of the picture, and then one more pixel follows.
    add("RLE rows past the top",
        row(RleFile(Rle8, std::string("\x00\x00\x00\x00\x01\x01\x00\x01", 8)), Error::NotValid,
            "Its compressed pixels go on past the top row"));
    add("top-down RLE24",
        row(Patched(rle24("\x04\x01\x02\x03\x00\x00\x04\x01\x02\x03\x00\x01", 12), Height,
                static_cast<std::uint32_t>(-2)),
            Error::NotValid, "RLE24 compression is not read in a picture stored top down"));
    add("RLE24 run past the end of a row",
        row(rle24("\x05\x01\x02\x03\x00\x00\x04\x01\x02\x03\x00\x01", 12), Error::NotValid,
            "Its compressed pixels run past the end of a row"));
    // Five pixels of 3 bytes make 15, and one byte pads them to an even number, so the codes are
    // complete and only the row's width is broken.
    add("RLE24 absolute run past the end of a row",
        row(rle24("\x00\x05\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                  "\x00\x00\x01",
                20),
            Error::NotValid, "Its compressed pixels run past the end of a row"));
    add("RLE24 delta past the picture",
        row(rle24("\x00\x02\x00\x05\x00\x01", 6), Error::NotValid,
            "Its compressed pixels move past the edge of the picture"));
    add("RLE24 rows past the top",
        row(rle24("\x00\x00\x00\x00\x01\x01\x02\x03\x00\x01", 10), Error::NotValid,
            "Its compressed pixels go on past the top row"));

    add("empty file", row("", Error::ReadError, "The file is empty"));
    // The header's own size is at bytes 14 to 17. While the file ends before them, as at 10 and 14
    // bytes, the reason can only say that it ends inside its headers. At 30 bytes the size is
    // known, and the reason gives the length announced, 14 + 40 = 54.
    add("shorter than the file header",
        row(good.substr(0, 10), Error::ReadError,
            "The file ends after 10 bytes, inside its headers"));
    add("file header only",
        row(good.substr(0, 14), Error::ReadError,
            "The file ends after 14 bytes, inside its headers"));
    add("cut inside the header",
        row(good.substr(0, 30), Error::ReadError,
            "The file ends after 30 bytes; its headers announce 54"));
    add("cut inside an OS/2 2.x header",
        row(os2.substr(0, 14 + 50), Error::ReadError,
            "The file ends after 64 bytes; its headers announce 78"));
    add("cut inside the masks",
        row(fields.substr(0, 14 + 40 + 6), Error::ReadError,
            "The file ends after 60 bytes; its headers announce 66"));
    add("cut inside the alpha mask",
        row(alphaFields.substr(0, Masks + 14), Error::ReadError,
            "The file ends after 68 bytes; its headers announce 70"));
    // A full 8-bit palette takes 256 × 4 = 1024 bytes, which with 54 bytes of headers makes 1078.
    add("cut inside the palette",
        row(indexed.substr(0, 14 + 40 + 100), Error::ReadError,
            "The file ends after 154 bytes; its headers announce 1078"));
    add("pixels one byte short",
        row(good.substr(0, good.size() - 1), Error::ReadError,
            "The file ends after 89 bytes; its headers announce 90"));
    add("pixels start past the end",
        row(Patched(good, PixelOffset, 5000), Error::ReadError,
            "The file ends after 90 bytes; its headers announce 5000"));
    // Only the top-left 193x105 is shown of these: the file is cut where no
    // shown pixel is, far past the shown rows of a top-down picture, and past
    // the shown columns of a bottom-up one's last row.
    const std::string tall = BitmapFile({ .width = 4, .height = 300, .topDown = true });
    // 200 of the 300 rows are there and only 105 are shown, so every shown pixel could be read.
    // The file must be refused all the same, for its length: 54 + 300 × 12 = 3654 bytes announced,
    // 2454 there.
    add("top-down, cut far past the shown rows",
        row(tall.substr(0, 54 + 200 * 12), Error::ReadError,
            "The file ends after 2454 bytes; its headers announce 3654"));
    const std::string wide = BitmapFile({ .width = 300, .height = 2 });
    // The last row stored bottom-up is the picture's top one. Its shown part ends after 579 of 900
    // bytes, so the missing byte is never shown, yet the file counts as cut.
    add("bottom-up, cut past the shown columns of the last row",
        row(wide.substr(0, wide.size() - 1), Error::ReadError,
            "The file ends after 1853 bytes; its headers announce 1854"));
    // 64,000,000 pixels are still under the limit of 67,108,864, so it is the length that refuses
    // this one: 8000 × 8000 × 3 + 54 = 192,000,054 bytes.
    add("huge picture announced, a few bytes there",
        row(Patched(Patched(good, Width, 8000), Height, 8000), Error::ReadError,
            "The file ends after 90 bytes; its headers announce 192000054"));
    add("RLE without its end",
        row(RleFile(Rle8, std::string("\x04\x01\x00\x00\x02\x01", 6)), Error::ReadError,
            "The file ends after 76 bytes, inside its compressed pixels"));
    add("RLE cut inside an absolute run",
        row(RleFile(Rle8, std::string("\x00\x04\x01\x02", 4)), Error::ReadError,
            "The file ends after 74 bytes, inside its compressed pixels"));
    add("RLE cut inside a delta",
        row(RleFile(Rle8, std::string("\x00\x02\x01", 3)), Error::ReadError,
            "The file ends after 73 bytes, inside its compressed pixels"));
    add("RLE24 without its end",
        row(rle24("\x04\x01\x02\x03\x00\x00\x02\x01\x02\x03", 10), Error::ReadError,
            "The file ends after 88 bytes, inside its compressed pixels"));
    add("RLE24 cut inside a run's colour",
        row(rle24("\x04\x01\x02", 3), Error::ReadError,
            "The file ends after 81 bytes, inside its compressed pixels"));
    add("RLE24 cut inside an absolute run",
        row(rle24("\x00\x04\x01\x02\x03\x04\x05\x06", 8), Error::ReadError,
            "The file ends after 86 bytes, inside its compressed pixels"));
    // The source announces 90 bytes and holds 60, so a check of the announced size passes and the
    // shortage appears only on reading. The reason must give the 60 bytes that were there.
    add("file shrinks while it is read",
        row(good.substr(0, 60), Error::ReadError,
            "The file ends after 60 bytes; its headers announce 90", good.size()));
}

void TestBitmap::failures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qulonglong, claimedSize);
    QFETCH(BitmapError, error);
    QFETCH(QByteArray, reason);
    // The area is larger than most of these pictures and smaller than the tall and wide ones,
    // which lets those two rows cut the file outside what is shown.
    const BitmapResult result = Decode(bytes.toStdString(), 193, 105, claimedSize);
    QCOMPARE(result.Error, error);
    QCOMPARE(QByteArray::fromStdString(result.Reason), reason);
    // A failed decode hands back no pixels, even where some rows or codes had been read before the
    // error.
    QVERIFY(result.Picture.Pixels.empty());
}

void TestBitmap::files_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<BitmapError>("error");
    QTest::addColumn<QByteArray>("reason");
    // The system's own words, in the language of the test's locale.
    const auto system = [](int error) { return QByteArray(std::strerror(error)); };
    QTest::newRow("a bitmap") << "bitmap" << Error::None << QByteArray();
    QTest::newRow("missing") << "missing" << Error::CannotOpen << system(ENOENT);
    QTest::newRow("unreadable") << "unreadable" << Error::CannotOpen << system(EACCES);
    // On Linux a folder can be opened for reading and only the read fails, with EISDIR; it must
    // still be reported as a file that cannot be opened.
    QTest::newRow("a folder") << "folder" << Error::CannotOpen << system(EISDIR);
    // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
    // here does, so a plain open would hang the test.
    QTest::newRow("a FIFO, which must not block")
        << "fifo" << Error::CannotOpen << QByteArray("It is a named pipe, not a file");
    // The link leads to /dev/zero, which never ends. The kind that counts is that of the link's
    // target, not of the link.
    QTest::newRow("a link to a device")
        << "device" << Error::CannotOpen << QByteArray("It is a device, not a file");
    QTest::newRow("a dangling link") << "dangling" << Error::CannotOpen << system(ENOENT);
    QTest::newRow("a link to a bitmap") << "link" << Error::None << QByteArray();
}

void TestBitmap::files()
{
    QFETCH(QString, kind);
    QFETCH(BitmapError, error);
    QFETCH(QByteArray, reason);
    // Permission bits do not hold back the superuser, so the expected EACCES would not come.
    if (kind == "unreadable" && geteuid() == 0)
        QSKIP("the superuser reads any file");
    QTemporaryDir folder;
    const QByteArray path = folder.filePath("pic1.bmp").toLocal8Bit();
    const QByteArray target = folder.filePath("target.bmp").toLocal8Bit();
    // Except for the plain bitmap, the file is written beside the path under test, which stays
    // free: mkdir, mkfifo and symlink fail where something already exists. For the missing kind
    // nothing is ever put there.
    QFile bitmap(kind == "bitmap" ? path : target);
    QVERIFY(bitmap.open(QIODevice::WriteOnly));
    bitmap.write(QByteArray::fromStdString(fixture::BitmapFile({})));
    // Closing writes out what QFile still buffers, so that the loader finds the whole file.
    bitmap.close();
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "fifo")
        QCOMPARE(mkfifo(path, 0600), 0);
    else if (kind == "device")
        QCOMPARE(symlink("/dev/zero", path), 0);
    else if (kind == "dangling")
        QCOMPARE(symlink(folder.filePath("nowhere").toLocal8Bit(), path), 0);
    else if (kind == "link")
        QCOMPARE(symlink(target, path), 0);
    else if (kind == "unreadable")
        QVERIFY(QFile::rename(target, path) && chmod(path, 0) == 0);

    // The strerror texts in the table are made in this same process, so both sides of the
    // comparison of reasons use the same locale.
    const BitmapResult result = LoadBitmapFile(path, 193, 105);
    QCOMPARE(result.Error, error);
    QCOMPARE(QByteArray::fromStdString(result.Reason), reason);
    // The default layout is 4 × 3, smaller than the area asked for, so all 12 of its pixels are
    // visible. This also shows that the link was followed to the real bitmap.
    if (error == Error::None)
        QCOMPARE(result.Picture.Pixels.size(), std::size_t { 4 * 3 });
}

// Runs with a QCoreApplication only, so no display is needed; QImage works without one. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestBitmap)
#include "test_bitmap.moc"
