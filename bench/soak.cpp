// A long run of the program's own windows with the About window open while the
// picture files change every two seconds through every kind of fault. Resident
// memory and open descriptors are sampled every second, every tick is timed,
// and error boxes are closed a second after they open, as a user would.
//   soak SECONDS SAMPLE_PICTURES_FOLDER

#include "error_boxes.h"
#include "picture_faults.h"
#include "ticks.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors()
{
    return static_cast<int>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator {}));
}

// The files go through the faults in turn, one every two seconds; each round
// ends and starts with the good pictures, four seconds without faults.
std::vector<std::string_view> Round()
{
    std::vector<std::string_view> round { "good" };
    for (const fixture::PictureFault& fault : fixture::PictureFaults)
        round.push_back(fault.name);
    round.push_back("good");
    return round;
}

void Put(std::string_view kind, const fs::path& path, const std::string& good)
{
    if (kind != "good") {
        fixture::MakePictureFault(kind, path, good);
        return;
    }
    fs::remove_all(path);
    std::ofstream file(path, std::ios::binary);
    file.write(good.data(), static_cast<std::streamsize>(good.size()));
}

// When the files became of a kind.
struct Change {
    double time;
    std::string_view kind;
};

// The longest gap between two ticks past the timer's interval, among the gaps
// during which the files were of the kind at some time (any kind when empty): a
// gap that spans a change counts for both kinds.
double LongestGap(const Ticks& timer, const std::vector<Change>& changes, std::string_view kind)
{
    double longest = 0;
    for (std::size_t n = 1; n < timer.times.size(); ++n) {
        const double from = timer.times[n - 1];
        const double to = timer.times[n];
        bool during = kind.empty();
        for (std::size_t c = 0; c < changes.size() && !during; ++c) {
            const double until = c + 1 < changes.size() ? changes[c + 1].time : to;
            during = changes[c].kind == kind && changes[c].time < to && until > from;
        }
        if (during)
            longest = std::max(longest, to - from - timer.interval);
    }
    return longest;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<int> given = TimedRunSeconds(argc, argv);
    if (!given)
        return 2;
    const int seconds = *given;
    std::string good[2];
    for (int i = 0; i < 2; ++i) {
        std::ifstream file(
            fs::path(argv[2]) / ("pic" + std::to_string(i + 1) + ".bmp"), std::ios::binary);
        good[i].assign(std::istreambuf_iterator<char>(file), {});
    }

    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    const fs::path paths[2] = { fs::path(folder.path().toStdString()) / "pic1.bmp",
        fs::path(folder.path().toStdString()) / "pic2.bmp" };

    const std::vector<std::string_view> round = Round();
    std::size_t step = 0;
    std::vector<Change> changes;
    QTimer change;
    QObject::connect(&change, &QTimer::timeout, &change, [&] {
        const std::string_view kind = round[step++ % round.size()];
        for (int i = 0; i < 2; ++i)
            Put(kind, paths[i], good[i]);
        changes.push_back({ Milliseconds(), kind });
    });

    int boxes = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, &user, [&] {
        for (QMessageBox* box : OpenBoxes()) {
            if (box->property("opened").isNull()) {
                box->setProperty("opened", Milliseconds());
                ++boxes;
            } else if (Milliseconds() - box->property("opened").toDouble() > 1000) {
                box->button(QMessageBox::Ok)->click();
            }
        }
    });

    std::vector<long> resident;
    std::vector<int> descriptors;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &sample, [&] {
        resident.push_back(ResidentKiB());
        descriptors.push_back(OpenDescriptors());
    });

    // The timers start with the event loop, which needs the application object.
    const ProgramTicks ticks = RunTimed(seconds, [&](TApplication&) {
        change.start(2000);
        user.start(50);
        sample.start(1000);
    });

    const std::size_t minute = std::min<std::size_t>(60, resident.size() - 1);
    std::printf("ran %d s, %d error boxes, resident memory after the first minute %ld KiB, at the "
                "end %ld KiB "
                "(growth %+ld KiB, target within 1024)\n",
        seconds, boxes, resident[minute], resident.back(), resident.back() - resident[minute]);
    // Qt opens the icon theme's cache once, for the first error box.
    const auto [fewest, most]
        = std::minmax_element(descriptors.begin() + minute, descriptors.end());
    std::printf("open descriptors after the first minute from %d to %d (target: constant)\n",
        *fewest, *most);
    const Ticks* timers[] = { &ticks.caption, &ticks.memo, &ticks.picture };
    std::printf("longest gap past its interval, ms, by the files' kind at the time "
                "(target <= 5 for the caption and the memo)\n%-14s",
        "kind");
    for (const Ticks* timer : timers)
        std::printf(" %9s", timer->name);
    std::printf("\n");
    const std::vector<std::string_view> kinds(round.begin(), round.end() - 1);
    for (const std::string_view kind : kinds) {
        std::printf("%-14.*s", static_cast<int>(kind.size()), kind.data());
        for (const Ticks* timer : timers)
            std::printf(" %9.2f", LongestGap(*timer, changes, kind));
        std::printf("\n");
    }
    for (const Ticks* timer : timers)
        std::printf("%-8s %6zu ticks, longest gap past its interval %.2f ms\n", timer->name,
            timer->times.size(), LongestGap(*timer, changes, {}));
    return 0;
}
