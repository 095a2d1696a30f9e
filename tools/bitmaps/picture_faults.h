#pragma once

// What a picture file can turn into while the program shows it, for the soaks
// and the end-to-end tests: one list, so that the program run in-process and
// the real binary go through the same faults. Each is made from the bytes of a
// good 24-bit bitmap with a 40-byte header, in place of whatever was at the
// path; failures are thrown: std::filesystem::filesystem_error for the file,
// std::out_of_range for a good bitmap too short to have those headers.

#include "bitmap.h"
#include "bitmap_writer.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace fixture {

namespace detail {

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file)
        throw std::filesystem::filesystem_error(
            "cannot write", path, std::make_error_code(std::errc::io_error));
}

} // namespace detail

struct PictureFault {
    std::string_view name;
    void (*make)(const std::filesystem::path& path, std::string_view good);
};

inline constexpr std::array PictureFaults {
    PictureFault { "missing", [](const std::filesystem::path&, std::string_view) {} },
    PictureFault { "cut short",
        [](const std::filesystem::path& path, std::string_view good) {
            detail::WriteFile(path, good.substr(0, good.size() / 3));
        } },
    // Another format's signature: the reader must refuse it by its first bytes.
    PictureFault { "not a bitmap",
        [](const std::filesystem::path& path, std::string_view) {
            detail::WriteFile(path, "GIF89a" + std::string(100, '\0'));
        } },
    PictureFault { "folder",
        [](const std::filesystem::path& path, std::string_view) {
            std::filesystem::create_directory(path);
        } },
    // Opening a FIFO for reading blocks until a writer comes, which none does.
    PictureFault { "fifo",
        [](const std::filesystem::path& path, std::string_view) {
            if (mkfifo(path.c_str(), 0600) != 0)
                throw std::filesystem::filesystem_error(
                    "mkfifo", path, std::error_code(errno, std::generic_category()));
        } },
    // A device without end: reading it to its size would never stop.
    PictureFault { "device link",
        [](const std::filesystem::path& path, std::string_view) {
            std::filesystem::create_symlink("/dev/zero", path);
        } },
    // A sparse 4 GiB file whose headers announce a 4000x3000 picture: a valid
    // one, all black, of 36 MB of pixels.
    PictureFault { "huge",
        [](const std::filesystem::path& path, std::string_view good) {
            const std::size_t headersEnd = 14 + 40;
            if (good.size() < headersEnd)
                throw std::out_of_range("the good bitmap has no 40-byte header");
            std::string headers(good.substr(0, headersEnd));
            headers = Patched(std::move(headers), BitmapField::Width, 4000);
            detail::WriteFile(path, Patched(std::move(headers), BitmapField::Height, 3000));
            std::filesystem::resize_file(path, std::uintmax_t { 4 } << 30);
        } },
};

// Puts the named fault at path in place of whatever is there, a folder with
// all in it too; returns false, and leaves path alone, for a name not listed.
inline bool MakePictureFault(
    std::string_view name, const std::filesystem::path& path, std::string_view good)
{
    for (const PictureFault& fault : PictureFaults) {
        if (fault.name == name) {
            std::filesystem::remove_all(path);
            fault.make(path, good);
            return true;
        }
    }
    return false;
}

} // namespace fixture
