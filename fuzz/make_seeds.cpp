// Writes the fuzzer's first corpus into the folder given: one small file of
// every kind the bitmap reader takes, with wide channels, a palette longer than
// its depth and 16 bits in an OS/2 2.x header besides.

#include "bitmap_writer.h"

#include <cstdio>
#include <fstream>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace fixture;
    std::vector<BitmapLayout> seeds;
    for (const auto& [name, layout] : EveryKind())
        seeds.push_back(layout);
    seeds.push_back({ .headerSize = 56,
        .width = 5,
        .height = 3,
        .bitCount = 32,
        .compression = BitFields,
        .masks = { 0x3ff00000, 0x000ffc00, 0x000003ff } });
    seeds.push_back({ .width = 5,
        .height = 3,
        .bitCount = 8,
        .palette = Palette(300),
        .colorsUsed = 300,
        .pixel = [](int x, int y) { return static_cast<std::uint32_t>(x * 50 + y); } });
    seeds.push_back({ .headerSize = 64, .width = 5, .height = 3, .bitCount = 16 });
    int n = 0;
    for (const BitmapLayout& layout : seeds) {
        const std::string bytes = BitmapFile(layout);
        std::ofstream file(
            std::string(argv[1]) + "/seed-" + std::to_string(++n) + ".bmp", std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
