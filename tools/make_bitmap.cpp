// Writes a bitmap of one colour for the end-to-end tests, which need pictures
// of other kinds than the samples: at 1, 2, 4 or 8 bits a pixel with a palette
// of that one colour, or at 16, 24 or 32 bits with each pixel holding it
// (5-5-5 at 16 bits, whose white is 0x7fff). A fourth argument asks for a
// compression: "rle" for run-length encoding (RLE24, in an OS/2 2.x header, at
// 24 bits), "alpha" for colour masks with an alpha mask (4-4-4-4 at 16 bits,
// 8-8-8-8 at 32).
// It is the size of the About window's picture area.
// With --fault it puts a faulty picture file of a kind that --faults lists at
// FILE instead, made from the good bitmap it reads on standard input.
//   make_bitmap FILE BITS RRGGBB [rle|alpha]
//   make_bitmap --fault KIND FILE < GOOD_BITMAP
//   make_bitmap --faults

#include "bitmap_writer.h"
#include "picture_faults.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

int Usage(const char* program)
{
    std::fprintf(stderr,
        "usage: %s FILE BITS RRGGBB [rle|alpha]\n"
        "       %s --fault KIND FILE < GOOD_BITMAP\n"
        "       %s --faults\n",
        program, program, program);
    return 2;
}

int MakeFault(std::string_view kind, const char* path)
{
    const std::string good(std::istreambuf_iterator<char>(std::cin), {});
    try {
        if (!fixture::MakePictureFault(kind, path, good)) {
            std::fprintf(stderr, "no fault is called \"%.*s\"; --faults lists them\n",
                static_cast<int>(kind.size()), kind.data());
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--faults" && argc == 2) {
        for (const fixture::PictureFault& fault : fixture::PictureFaults)
            std::printf("%.*s\n", static_cast<int>(fault.name.size()), fault.name.data());
        return 0;
    }
    if (mode == "--fault")
        return argc == 4 ? MakeFault(argv[2], argv[3]) : Usage(argv[0]);
    const std::string compression = argc == 5 ? argv[4] : "";
    if ((argc != 4 && argc != 5) || (argc == 5 && compression != "rle" && compression != "alpha"))
        return Usage(argv[0]);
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
    if (compression == "rle") {
        layout.compression = bits == 24 ? fixture::Rle24
            : bits == 4                 ? fixture::Rle4
                                        : fixture::Rle8;
        layout.headerSize = bits == 24 ? 64 : 40;
    } else if (compression == "alpha") {
        const bool wide = bits == 32;
        layout.compression = fixture::AlphaBitFields;
        layout.masks[0] = wide ? 0x00ff0000 : 0x0f00;
        layout.masks[1] = wide ? 0x0000ff00 : 0x00f0;
        layout.masks[2] = wide ? 0x000000ff : 0x000f;
        layout.alphaMask = wide ? 0xff000000 : 0xf000;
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
