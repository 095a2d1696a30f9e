// Tick precision of the real program: its event loop with all three timers
// running and the About window shown, first on two 4000x3000 pictures, then on
// the sample pictures. Every tick's time is recorded.
//   bench_ticks SECONDS SAMPLE_PICTURES_FOLDER

#include "bitmap_writer.h"
#include "ticks.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Runs the program twice, each time on a different picture folder, and prints how evenly its
// timers ticked. Run switches the working directory, takes the tick times from RunTimed and hands
// each timer's series to Report. Targets are only printed beside the figures, so missing one does
// not change the exit code.
void Report(const char* pictures, const Ticks& series, double lateTarget)
{
    const auto& t = series.times;
    if (t.size() < 3) {
        std::printf("%-10s %-8s too few ticks\n", pictures, series.name);
        return;
    }
    // Ticks span one period fewer than their count: 11 ticks over 1000 ms average 100 ms.
    const double mean = (t.back() - t.front()) / double(t.size() - 1);
    std::vector<double> lateness;
    double drift = 0;
    for (std::size_t n = 0; n < t.size(); ++n) {
        // Due times count from the first tick, so small delays add up: at 100 ms, tick 10 is due
        // 1000 ms after tick 0. An early tick gives a negative value.
        const double late = t[n] - (t.front() + double(n) * series.interval);
        lateness.push_back(late);
        drift = std::max(drift, std::abs(late));
    }
    std::sort(lateness.begin(), lateness.end());
    // Of 200 sorted values this takes index 198, the second latest; up to 100 ticks it is the
    // latest.
    const double p99 = lateness[lateness.size() * 99 / 100];
    const double error = 100.0 * std::abs(mean - series.interval) / series.interval;
    std::printf(
        "%-10s %-8s %3dms %6zu %10.3f %8.3f%% %9.2f %9.2f   (mean within 0.1%%, drift <= 5 ms, "
        "p99 <= %.0f ms)\n",
        pictures, series.name, series.interval, t.size(), mean, error, drift, p99, lateTarget);
}

void Run(const char* label, const QString& folder, int seconds, double lateTarget)
{
    QDir::setCurrent(folder);
    const ProgramTicks ticks = RunTimed(seconds);
    for (const Ticks* series : { &ticks.caption, &ticks.memo, &ticks.picture })
        Report(label, *series, lateTarget);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<int> given = TimedRunSeconds(argc, argv);
    if (!given)
        return 2;
    const int seconds = *given;
    // Made absolute before Run changes the working directory, or a relative folder would be looked
    // up from the temporary one.
    const QString samples = QDir(argv[2]).absolutePath();

    QTemporaryDir large;
    for (const char* name : { "pic1.bmp", "pic2.bmp" }) {
        std::ofstream file(large.filePath(name).toStdString(), std::ios::binary);
        const std::string bytes = fixture::BitmapFile({ .width = 4000, .height = 3000 });
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::printf("%-10s %-14s %6s %10s %9s %9s %9s\n", "pictures", "timer", "ticks", "period ms",
        "error", "drift ms", "p99 late");
    Run("4000x3000", large.path(), seconds, 10);
    Run("samples", samples, seconds, 2);
    return 0;
}
