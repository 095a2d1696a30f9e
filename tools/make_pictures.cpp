// Writes the two sample pictures into the folder given, the size of the About
// window's picture area: pic1.bmp, blue with one white dot, and pic2.bmp, orange
// with two. The program alternates them up to ten times a second, so they differ
// in hue and in their marks, not in brightness: both backgrounds have nearly the
// same luminance, and the first dot sits in the same place in both, so that only
// the second one comes and goes. The white dots stand out against either
// background by more than 4.5 to 1 and tell the pictures apart without colour.

#include "bitmap_writer.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int Width = 193;
constexpr int Height = 105;
constexpr int DotRadius = 24;
constexpr std::uint32_t Blue = 0x3a6fd8;
constexpr std::uint32_t Orange = 0xc0580f;
constexpr std::uint32_t White = 0xffffff;

std::string Picture(std::uint32_t background, int dots)
{
    const auto pixel = [background, dots](int x, int y) -> std::uint32_t {
        for (int dot = 0; dot < dots; ++dot) {
            const int dx = x - Width * (dot + 1) / 3;
            const int dy = y - Height / 2;
            if (dx * dx + dy * dy <= DotRadius * DotRadius)
                return White;
        }
        return background;
    };
    return fixture::BitmapFile({ .width = Width, .height = Height, .pixel = pixel });
}

bool Write(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!Write(folder + "/pic1.bmp", Picture(Blue, 1))
        || !Write(folder + "/pic2.bmp", Picture(Orange, 2))) {
        std::perror(folder.c_str());
        return 1;
    }
    return 0;
}
