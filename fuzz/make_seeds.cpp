// Writes the fuzzer's first corpus into the folder given: one small file of
// every kind the bitmap reader takes.

#include "bitmaps.h"

#include <cstdio>
#include <fstream>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace fixture;
    const auto index = [](int modulo) {
        return
            [modulo](int x, int y) { return static_cast<std::uint32_t>((x * 3 + y * 5) % modulo); };
    };
    const auto runs
        = [](int x, int y) { return static_cast<std::uint32_t>(x / 3 % 2 ? (x + y) % 7 : y % 3); };
    const BitmapLayout seeds[] = {
        { .width = 7, .height = 5 },
        { .width = 6, .height = 4, .topDown = true },
        { .headerSize = 12, .width = 5, .height = 3 },
        { .headerSize = 12,
            .width = 5,
            .height = 3,
            .bitCount = 8,
            .palette = Palette(256),
            .pixel = index(256) },
        { .headerSize = 108, .width = 5, .height = 3 },
        { .headerSize = 124, .width = 5, .height = 3 },
        { .width = 13, .height = 4, .bitCount = 1, .palette = Palette(2), .pixel = index(2) },
        { .width = 9,
            .height = 4,
            .bitCount = 4,
            .palette = Palette(5),
            .colorsUsed = 5,
            .pixel = index(5) },
        { .width = 11,
            .height = 6,
            .bitCount = 8,
            .palette = Palette(10),
            .colorsUsed = 10,
            .pixel = index(10) },
        { .width = 5, .height = 3, .bitCount = 16 },
        { .width = 5,
            .height = 3,
            .bitCount = 16,
            .compression = BitFields,
            .masks = { 0xf800, 0x07e0, 0x001f } },
        { .headerSize = 52,
            .width = 5,
            .height = 3,
            .bitCount = 16,
            .compression = BitFields,
            .masks = { 0x0f00, 0x00f0, 0x000f } },
        { .width = 5, .height = 3, .bitCount = 32 },
        { .headerSize = 56,
            .width = 5,
            .height = 3,
            .bitCount = 32,
            .compression = BitFields,
            .masks = { 0x3ff00000, 0x000ffc00, 0x000003ff } },
        { .width = 23,
            .height = 5,
            .bitCount = 8,
            .compression = Rle8,
            .palette = Palette(8),
            .colorsUsed = 8,
            .pixel = runs },
        { .width = 23,
            .height = 5,
            .bitCount = 4,
            .compression = Rle4,
            .palette = Palette(8),
            .colorsUsed = 8,
            .pixel = runs },
    };
    int n = 0;
    for (const BitmapLayout& layout : seeds) {
        const std::string bytes = BitmapFile(layout);
        std::ofstream file(
            std::string(argv[1]) + "/seed-" + std::to_string(++n) + ".bmp", std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
