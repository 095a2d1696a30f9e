// The cost of one picture tick (open, read, check, decode what the area shows
// on the picture's own thread, hand it to the widget) for pictures of several sizes, against
// reading the same file into a buffer with plain read() calls, and against Qt decoding it whole.
// With --peak FILE it loads FILE a few times and prints its peak resident memory.

#include "application.h"
#include "bitmap_writer.h"
#include "picture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The median of repeated runs, in milliseconds: at least five, for about a second.
double Median(const std::function<void()>& work)
{
    std::vector<double> times;
    const auto start = Clock::now();
    while (times.size() < 5
        || (Clock::now() - start < std::chrono::seconds(1) && times.size() < 200)) {
        const auto before = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PlainRead(const char* path, std::vector<char>& buffer)
{
    const int fd = open(path, O_RDONLY);
    std::size_t total = 0;
    for (ssize_t got; (got = read(fd, buffer.data() + total, buffer.size() - total)) > 0;)
        total += static_cast<std::size_t>(got);
    close(fd);
}

// Loads the file and waits until the picture has it, as a tick and the read
// it asks for do.
void Load(TImage& image, const std::string& name)
{
    image.Picture()->LoadFromFile(name);
    while (image.Picture()->Reading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Size {
    const char* name;
    int width;
    int height;
    int bitCount;
    // Colour channels of 10 bits, each scaled by arithmetic, not a table.
    bool wideChannels = false;
};

long PeakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argv[0]);
    TForm* form = nullptr;
    application.CreateForm(form);
    TImage image(form, { .Bounds = { 112, 32, 193, 105 } });

    if (argc == 3 && std::string(argv[1]) == "--peak") {
        const long before = PeakKiB();
        for (int i = 0; i < 5; ++i)
            Load(image, argv[2]);
        std::printf("%ld %ld\n", before, PeakKiB());
        return 0;
    }

    QImageReader::setAllocationLimit(0);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    const Size sizes[] = {
        { "193x105, 24-bit", 193, 105, 24 },
        { "1920x1080, 24-bit", 1920, 1080, 24 },
        { "1920x1080, 16-bit", 1920, 1080, 16 },
        { "1920x1080, 32-bit", 1920, 1080, 32 },
        { "1920x1080, 10-10-10", 1920, 1080, 32, true },
        { "4000x3000, 24-bit", 4000, 3000, 24 },
        { "8000x8000, 8-bit", 8000, 8000, 8 },
    };
    std::printf("%-20s %10s %10s %10s %9s %9s %12s\n", "picture", "tick ms", "read ms", "Qt ms",
        "tick/read", "Qt/tick", "peak KiB");
    for (const Size& size : sizes) {
        const std::string name = std::string("pic-") + std::to_string(size.width) + ".bmp";
        {
            std::ofstream file(name, std::ios::binary);
            const auto pixel
                = [](int x, int y) { return static_cast<std::uint32_t>((x ^ y) & 0xff); };
            fixture::BitmapLayout layout { .width = size.width,
                .height = size.height,
                .bitCount = size.bitCount,
                .palette
                = size.bitCount == 8 ? fixture::Palette(256) : std::vector<std::uint32_t> {},
                .pixel = pixel };
            if (size.wideChannels) {
                layout.compression = fixture::BitFields;
                layout.masks[0] = 0x3ff00000;
                layout.masks[1] = 0x000ffc00;
                layout.masks[2] = 0x000003ff;
            }
            const std::string bytes = fixture::BitmapFile(layout);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::vector<char> buffer(static_cast<std::size_t>(QFileInfo(name.c_str()).size()));
        PlainRead(name.c_str(), buffer); // warm the page cache
        const double tick = Median([&] { Load(image, name); });
        const double plain = Median([&] { PlainRead(name.c_str(), buffer); });
        const double qt = Median([&] { QImage(QString::fromStdString(name)).isNull(); });

        // Peak memory in a process of its own, so that no other load counts.
        const std::string command
            = QCoreApplication::applicationFilePath().toStdString() + " --peak " + name;
        long before = 0;
        long peak = 0;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%ld %ld", &before, &peak) != 2)
                peak = -1;
            pclose(pipe);
        }
        std::printf("%-20s %10.3f %10.3f %10.3f %9.2f %9.1f %5ld+%-6ld\n", size.name, tick, plain,
            qt, tick / plain, qt / tick, before, peak - before);
        QFile::remove(QString::fromStdString(name));
    }
    std::printf("targets: tick/read <= 1.5 and Qt/tick >= 10 for the large pictures; "
                "193x105 tick < 1 ms (1 %% of 100 ms); peak growth bounded by a fixed buffer\n");
    return 0;
}
