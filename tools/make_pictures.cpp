// Writes the two sample pictures into the folder given: pic1.bmp, blue with
// one white dot, and pic2.bmp, orange with two, the size of the About window's
// picture area.

#include "bitmap_writer.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int Width = 193;
constexpr int Height = 105;

std::string Picture(std::uint32_t background, int dots)
{
    const auto pixel = [background, dots](int x, int y) -> std::uint32_t {
        for (int dot = 0; dot < dots; ++dot) {
            const int centreX = Width * (2 * dot + 1) / (2 * dots);
            const int dx = x - centreX;
            const int dy = y - Height / 2;
            if (dx * dx + dy * dy <= 30 * 30)
                return 0xffffff;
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
    if (!Write(folder + "/pic1.bmp", Picture(0x1f4e9a, 1))
        || !Write(folder + "/pic2.bmp", Picture(0xe8772e, 2))) {
        std::perror(folder.c_str());
        return 1;
    }
    return 0;
}
