// Writes a bitmap of one colour for the end-to-end tests, which need pictures
// of other kinds than the samples: at 1, 4 or 8 bits a pixel with a palette
// of that one colour, or at 16, 24 or 32 bits with each pixel holding it
// (5-5-5 at 16 bits, whose white is 0x7fff).
// It is the size of the About window's picture area.
//   make_bitmap FILE BITS RRGGBB

#include "bitmap_writer.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE BITS RRGGBB\n", argv[0]);
        return 2;
    }
    const int bits = std::stoi(argv[2]);
    const auto colour = static_cast<std::uint32_t>(std::stoul(argv[3], nullptr, 16));
    fixture::BitmapLayout layout { .width = 193, .height = 105, .bitCount = bits };
    if (bits <= 8) {
        layout.palette = { colour };
        layout.colorsUsed = 1;
        layout.pixel = [](int, int) { return 0u; };
    } else {
        layout.pixel = [colour](int, int) { return colour; };
    }
    const std::string bytes = fixture::BitmapFile(layout);
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
