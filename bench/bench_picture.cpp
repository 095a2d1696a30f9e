// The cost of one picture tick (open, read, check, decode what the area shows
// on the picture's own thread, hand it to the widget) for pictures of several
// sizes, against reading the same file into a buffer with plain read() calls,
// against Qt decoding it whole, and against the tick of a 193x105 picture of the
// same kind: a tick costs what the area shows, whatever the file weighs.
// With --peak FILE it loads FILE a few times and prints its peak resident memory.

#include "application.h"
#include "bitmap_writer.h"
#include "image.h"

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
#include <map>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The medians of repeated runs of each work, in milliseconds: at least five of
// each, for about a second. The works take turns, so that a change in the
// machine's load weighs on all of them alike.
std::vector<double> Medians(const std::vector<std::function<void()>>& works)
{
    std::vector<std::vector<double>> times(works.size());
    const auto start = Clock::now();
    while (times[0].size() < 5
        || (Clock::now() - start < std::chrono::seconds(1) && times[0].size() < 200)) {
        for (std::size_t i = 0; i < works.size(); ++i) {
            const auto before = Clock::now();
            works[i]();
            times[i].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& runs : times) {
        std::sort(runs.begin(), runs.end());
        medians.push_back(runs[runs.size() / 2]);
    }
    return medians;
}

double Median(const std::function<void()>& work)
{
    return Medians({ work })[0];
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
    while (image.Picture()->ReadPending())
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

// A tick of a large picture costs at most this many ticks of a 193x105 one of
// the same kind.
constexpr double MostTicksOfTheShownSize = 2;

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
    // Each kind's 193x105 picture comes before the larger ones of that kind.
    // The widest is read a row at a time, its rows too far apart to read the
    // bytes between them.
    const Size sizes[] = {
        { "193x105, 24-bit", 193, 105, 24 },
        { "193x105, 16-bit", 193, 105, 16 },
        { "193x105, 32-bit", 193, 105, 32 },
        { "193x105, 10-10-10", 193, 105, 32, true },
        { "193x105, 8-bit", 193, 105, 8 },
        { "1920x1080, 24-bit", 1920, 1080, 24 },
        { "1920x1080, 16-bit", 1920, 1080, 16 },
        { "1920x1080, 32-bit", 1920, 1080, 32 },
        { "1920x1080, 10-10-10", 1920, 1080, 32, true },
        { "4000x3000, 24-bit", 4000, 3000, 24 },
        { "8000x8000, 8-bit", 8000, 8000, 8 },
        { "32768x2048, 8-bit", 32768, 2048, 8 },
    };
    // The 193x105 picture of each kind, by bit count and channels, kept to be
    // read in turn with the larger ones.
    std::map<std::pair<int, bool>, std::string> smallPictures;
    std::printf("%-20s %10s %10s %10s %9s %9s %14s %12s\n", "picture", "tick ms", "read ms",
        "Qt ms", "tick/read", "Qt/tick", "tick/193x105", "peak KiB");
    for (const Size& size : sizes) {
        const std::string name = std::string("pic-") + std::to_string(&size - sizes) + ".bmp";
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
        const std::pair kind { size.bitCount, size.wideChannels };
        const bool small = size.width == 193 && size.height == 105;
        const auto load
            = [&](const std::string& file) { return [&image, file] { Load(image, file); }; };
        double tick = 0;
        char shownCost[32] = "";
        if (small) {
            tick = Median(load(name));
            smallPictures[kind] = name;
        } else {
            const std::vector<double> ticks = Medians({ load(smallPictures.at(kind)), load(name) });
            tick = ticks[1];
            std::snprintf(shownCost, sizeof shownCost, "%.2f (<= %.0f)", ticks[1] / ticks[0],
                MostTicksOfTheShownSize);
        }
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
        std::printf("%-20s %10.3f %10.3f %10.3f %9.2f %9.1f %14s %5ld+%-6ld\n", size.name, tick,
            plain, qt, tick / plain, qt / tick, shownCost, before, peak - before);
        if (!small)
            QFile::remove(QString::fromStdString(name));
    }
    std::printf("targets: tick/read <= 1.5 and Qt/tick >= 10 for the large pictures; "
                "tick/193x105 (of the same kind) <= %.0f for the large pictures; "
                "193x105 tick < 1 ms (1 %% of 100 ms); peak growth bounded by a fixed buffer\n",
        MostTicksOfTheShownSize);
    return 0;
}
